/*
 * Decides whether a picture named by a local path may be read, and rewords picture errors in terms
 * of the address the report gave. LocalPictureFile refuses every path when the report has no
 * folder; otherwise it asks ResolveContained and maps its verdicts to the resolved file or to
 * errors 70, 53 and 52. NamingThePicture rewrites an error's text so that the file it went through
 * reads as the URL.
 */
#include "pagecontrol/render/local_picture.h"

#include "platform/automation/automation_error.h"
#include "platform/files/contained_path.h"

namespace tessera::render {

using automation::AutomationError;

std::string LocalPictureFile(const std::filesystem::path& reportFolder, const std::string& url) {
    if (reportFolder.empty()) {
        throw AutomationError(53, "File not found: the picture " + url +
                                      " is not an http or https URL, and a report that did not come from a "
                                      "local file reads no local files");
    }
    const files::ContainedPath found = files::ResolveContained(reportFolder, url);
    switch (found.verdict) {
    case files::Containment::Inside:
        return found.resolved.string();
    case files::Containment::Outside:
        throw AutomationError(70, "Permission denied: the picture " + url + " is refused: " + found.reason);
    case files::Containment::Missing:
        throw AutomationError(53, "File not found: the picture " + url + " (" + found.reason + ")");
    case files::Containment::Invalid:
        break;
    }
    // Reached for Invalid and for any verdict outside the three handled cases, so an unexpected
    // verdict fails as a bad name instead of returning nothing.
    throw AutomationError(52, "Bad file name or number: the picture " + url + " (" + found.reason + ")");
}

AutomationError NamingThePicture(const AutomationError& error, const std::string& file, const std::string& url) {
    std::string text = error.Description();
    if (!file.empty()) {
        // The search resumes after the inserted URL, so a URL that itself contains the file's path
        // is not replaced again and the loop ends.
        for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + url.size())) {
            text.replace(at, file.size(), url);
        }
    }
    // When the text never named the file, or no file was given, the URL is appended so the message
    // still names the picture.
    if (text.find(url) == std::string::npos) text += " (picture " + url + ")";
    return AutomationError(error.Number(), text);
}

}  // namespace tessera::render
