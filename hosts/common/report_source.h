#pragma once
// SOURCE as the command line takes it: "-" for standard input, an http(s)
// URL (internet::IsWebUrl), else a report file. How it is read, named in messages and named as a
// job or document title.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/common/picture_base.h"
#include "platform/automation/automation_error.h"
#include "platform/internet/web_url.h"

namespace tessera {
class TesseraCtrl;
}

namespace cli {

// Whether source reads this process's standard input: "-", a name of its
// descriptor (/dev/stdin, /dev/fd/0, /proc/self/fd/0), or, when standard
// input is a pipe, FIFO, socket or terminal, another name of that same
// stream. Standard input can be read once, whatever it is called.
bool IsStandardInput(const std::string& source);

// Loads the report into the control, a local one with the folder its
// pictures may lie in (its file's, or the one --base names: picture_base.h). A file that cannot be read fails with a CommandError
// naming it and the system's reason; a URL answered with a status of 400 or
// more fails naming the URL and the status ("HTTP 404 Not Found"): the
// server's error page is not shown, printed or converted as the report.
// Nothing is drawn or made while loading: a "ToPDF" report from a URL is
// loaded as the same report from a file is, and the command does its step.
void LoadSource(tessera::TesseraCtrl& control, const std::string& source, const PictureBase& base = {});

// The whole text of a local SOURCE ("-" or a file); CommandError as above.
// Standard input may be a pipe; a named file must be a regular file. Either
// is bounded by TESSERA_MAX_REPORT_BYTES.
std::string ReadSourceText(const std::string& source);

// Standard input read to its end, of at most mostBytes: a CommandError
// naming it (and the setting that bounds it, when one does) past that.
std::string ReadStandardInput(const std::string& name, int64_t mostBytes, std::string_view limitName);

// A list named on the command line that may be a pipe or FIFO as well as a
// regular file (--sources <(ls ...)), read in pieces with the same bound.
void ReadListInPieces(const std::string& path, int64_t mostBytes, const std::function<void(std::string_view)>& take);

// A regular file named on the command line, of at most mostBytes: a missing
// file or a folder fails with a CommandError giving the system's reason, a
// device, FIFO or larger file with the platform's error naming it.
std::string ReadNamedFile(const std::string& path, int64_t mostBytes, std::string_view limitName = {});

// The same two, the bytes handed to take in pieces as they are read, for
// input that need not be held whole (a list of sources).
void ReadStandardInputInPieces(const std::string& name, int64_t mostBytes, std::string_view limitName,
                               const std::function<void(std::string_view)>& take);
void ReadNamedFileInPieces(const std::string& path, int64_t mostBytes, std::string_view limitName,
                           const std::function<void(std::string_view)>& take);

// How messages name standard input.
inline constexpr const char* kStandardInputName = "(standard input)";

// The source as messages name it: "(standard input)" for "-", else
// QuotedName(source).
std::string SourceName(const std::string& source);

// A name as it is shown on a line of its own kind ("COUNT SOURCE",
// "SOURCE:LINE: ..."): as it is, unless it holds a control character (or
// starts with a quote, so that a quoted name is never ambiguous); then
// quoted as ls and GNU tools quote it for a shell: 'a'$'\n''b.txt'.
std::string QuotedName(std::string_view name);

// The name lp would give a job of it: a file's name, a URL's last path
// segment without its query (URLs may carry tokens, and job names are
// visible to every user of a queue), "(stdin)" for standard input.
std::string SourceTitle(const std::string& source);

// message, naming the source first unless it does already, as a failure
// on one of its lines does ("two.txt: Error 7: ..."): of many sources, each
// failure says whose it is.
std::string NamingSource(const std::string& source, const std::string& message);

// A failed call in the GNU form, naming the report line, word and field
// when drawing it failed: "SOURCE:LINE: Text: field 3 (y) ... [Error 13:
// Type mismatch]" (lines from 1), from the control's recorded failure.
std::string DescribeFailure(const std::string& source, const tessera::TesseraCtrl* control,
                            const automation::AutomationError& error);

// Fails when a report's server answered an HTTP error: its error page is no
// report. render, pages, pdf, print and check say it alike.
void RequireReportStatus(const std::string& source, int32_t status);

}  // namespace cli
