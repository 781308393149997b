#include "hosts/bridge/worker_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <system_error>

#include "components/pdfmerge/document_info.h"
#include "hosts/bridge/json_variant.h"
#include "hosts/bridge/page_message.h"
#include "hosts/bridge/screen_delta.h"
#include "hosts/common/report_source.h"
#include "pagecontrol/host/object_safety.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/host/tessera_ctrl_interface.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/contained_path.h"
#include "platform/files/temp_folder.h"
#include "platform/internet/web_url.h"
#include "platform/printing/print_jobs.h"
#include "platform/printing/printers.h"
#include "platform/settings/settings.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;
using automation::AutomationError;
using nlohmann::json;

constexpr auto kScreenInterval = std::chrono::milliseconds(100);
constexpr auto kCheckInterval = std::chrono::milliseconds(5);
// A picture larger than this (a poster-sized screen) goes in several messages.
constexpr size_t kMostScreenBytes = 8u << 20;
// A page has no use for more controls than this at once.
constexpr size_t kMostObjects = 64;
constexpr automation::Guid kIidDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A page may only create objects that are safe for untrusted script.
bool SafeForScripting(automation::Dispatch& object) {
    automation::ObjectSafety* safety = object.QueryObjectSafety();
    if (safety == nullptr) return false;
    uint32_t supported = 0;
    uint32_t enabled = 0;
    if (safety->GetInterfaceSafetyOptions(&kIidDispatch, &supported, &enabled) != automation::kOk) return false;
    if ((supported & tessera::kSafeForUntrustedCaller) == 0) return false;
    return safety->SetInterfaceSafetyOptions(&kIidDispatch, tessera::kSafeForUntrustedCaller,
                                             tessera::kSafeForUntrustedCaller) == automation::kOk;
}

std::string NewToken() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const uint32_t word = random();
        for (int j = 0; j < 8; j += 2) {
            token += kHex[(word >> (j * 4)) & 15];
            token += kHex[(word >> (j * 4 + 4)) & 15];
        }
    }
    return token;
}

json ErrorJson(const tessera::ReportFailure& failure) {
    json error{{"number", failure.number},
               {"description", failure.description},
               {"explanation", tessera::ExplainFailure(failure)}};
    // A failure at a report line names it, its word and field, as every host does.
    if (failure.line >= 0) {
        error["line"] = static_cast<int64_t>(failure.line) + 1;
        error["word"] = failure.word;
        error["field"] = failure.field >= 0 ? json(failure.field) : json(nullptr);
    }
    return error;
}

json ErrorJson(int32_t number, const std::string& description) {
    return ErrorJson(tessera::FailureOfCall(AutomationError(number, description)));
}

tessera::TesseraCtrl* PageControl(automation::Dispatch& object) { return dynamic_cast<tessera::TesseraCtrl*>(&object); }

// A page's screen resolution, with the range and messages of the setting.
int ScreenDpi(const json& value) {
    if (!value.is_number_integer()) throw AutomationError::TypeMismatch();
    settings::Settings checked = settings::Current();
    settings::SetIn(checked, "TESSERA_SCREEN_DPI", std::to_string(value.get<int64_t>()), "dpi");
    return checked.screenDpi;
}

// Inside the worker's own temporary folder, after symbolic links are
// followed. The control takes the text as a path of its own, so only an
// absolute path counts (a relative one would be read from the working folder).
bool InsideOwnFolder(const std::string& path) {
    if (!path.starts_with('/')) return false;
    const files::ContainedPath contained = files::ResolveContained(files::ProcessTempFolder(), path);
    return contained.verdict == files::Containment::Inside || contained.verdict == files::Containment::Missing;
}

// The request's id; null when it has none.
json IdOf(const json& request) {
    if (!request.is_object()) return nullptr;
    const auto id = request.find("id");
    return id == request.end() ? json(nullptr) : *id;
}

bool IsPrintersRequest(const json& request) {
    if (!request.is_object()) return false;
    const auto op = request.find("op");
    return op != request.end() && op->is_string() && op->get_ref<const std::string&>() == "printers";
}

// The title of a report's PDFs, as the command line titles a URL's PDF; a
// browser shows it as the PDF's tab's title.
std::string ReportName(const std::string& url) { return internet::IsWebUrl(url) ? cli::SourceTitle(url) : ""; }

uint32_t FlagsOf(const automation::Dispatch& object, automation::DispId id) {
    const auto* table = dynamic_cast<const automation::DispatchObject*>(&object);
    if (table == nullptr) return automation::kTakesLocalPaths | automation::kMakesPdf;
    try {
        return table->Table().FlagsOf(id);
    } catch (const AutomationError&) {
        return automation::kNoFlags;  // no such method: the call fails with 438 itself
    }
}

}  // namespace

void RemoveOwnFolder() {
    try {
        std::error_code ec;
        fs::remove_all(files::ProcessTempFolder(), ec);
    } catch (const AutomationError&) {
        // No private folder could be made, so none holds anything.
    }
}

std::string DumpMessage(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json Reply(const json& id, const std::function<json()>& work) {
    json reply = {{"id", id}};
    try {
        reply["result"] = work();
    } catch (const AutomationError& e) {
        reply["error"] = ErrorJson(tessera::FailureOfCall(e));
    } catch (const std::bad_alloc&) {
        reply["error"] = ErrorJson(7, "Out of memory");
    } catch (const std::exception& e) {
        reply["error"] = ErrorJson(51, std::string("Internal error (") + e.what() + ")");
    }
    return reply;
}

json PrinterList() {
    json printers = json::array();
    std::string defaultName;
    for (const printing::PrinterEntry& entry : printing::ListPrintersDefaultFirst()) {
        printers.push_back(entry.name);
        if (entry.isDefault) defaultName = entry.name;
    }
    return json{{"printers", printers}, {"default", defaultName}};
}

WorkerSession::WorkerSession(RelayChannel& channel) : m_channel(channel), m_listing(channel) {}

WorkerSession::~WorkerSession() = default;

void WorkerSession::Serve() {
    while (true) {
        if (!m_waiting.empty()) {
            std::string text = std::move(m_waiting.front());
            m_waiting.pop_front();
            Handle(text);
            continue;
        }
        std::optional<Frame> frame = m_channel.Receive();
        if (!frame) break;
        Take(std::move(*frame));
    }
    // The page is gone: its objects go before their files do.
    m_objects.clear();
}

void WorkerSession::HandleMessage(const std::string& text) {
    // An answer that comes when nothing asks (late, after a timeout) is dropped.
    json message = json::parse(text, nullptr, false);
    if (IsAnswer(message)) return;
    Handle(text);
}

void WorkerSession::Handle(const std::string& text) {
    const json request = json::parse(text, nullptr, false);
    m_caughtFailure.reset();
    json reply = Reply(IdOf(request), [&] {
        if (!request.is_object()) throw AutomationError(5, "Invalid procedure call or argument: not a JSON object");
        return Run(request);
    });
    if (m_caughtFailure && reply.contains("result")) reply["failure"] = std::move(*m_caughtFailure);
    m_running = 0;
    if (!m_channel.Send(FrameKind::Reply, DumpMessage(reply))) Leave();
}

json WorkerSession::Run(const json& request) {
    const auto op = request.find("op");
    if (op == request.end() || !op->is_string()) throw AutomationError(5, "Invalid procedure call or argument: no op");
    const std::string& name = op->get_ref<const std::string&>();
    if (name == "create") return Create(request);
    if (name == "call") return Call(request);
    if (name == "printers") return PrinterList();
    if (name == "dpi") return ChangeDpi(request);
    if (name == "release") {
        m_objects.erase(ObjectIdOf(request));
        return nullptr;
    }
    throw AutomationError(5, "Invalid procedure call or argument: unknown op");
}

int WorkerSession::ObjectIdOf(const json& request) const {
    const auto object = request.find("object");
    const std::optional<int32_t> id = object == request.end() ? std::nullopt : Int32Of(*object);
    if (!id || m_objects.count(*id) == 0) throw AutomationError(424, "Object required");
    return *id;
}

json WorkerSession::Create(const json& request) {
    const auto progId = request.find("progId");
    if (progId == request.end() || !progId->is_string()) throw AutomationError::TypeMismatch();
    // Only the page control is made for pages: the utility control writes
    // files its caller names, and the writer and the 2D control are internal.
    if (!SameName(progId->get_ref<const std::string&>(), tessera::kTesseraCtrlProgId)) {
        throw AutomationError::CantCreateObject();
    }
    if (m_objects.size() >= kMostObjects) throw AutomationError::OutOfMemory();
    // The screen's own pixels per inch, for this object alone: a page on a
    // display of device-pixel ratio 2 asks for 192 and gets a sharp picture.
    std::optional<int> dpi;
    if (const auto given = request.find("dpi"); given != request.end()) dpi = ScreenDpi(*given);
    std::shared_ptr<automation::Dispatch> created = automation::CreateObject(tessera::kTesseraCtrlProgId);
    if (!SafeForScripting(*created)) throw AutomationError::CantCreateObject();
    const int id = m_nextObject++;
    if (tessera::TesseraCtrl* control = PageControl(*created)) {
        // Before the page hears of its screen: a new control's is blank at any resolution.
        if (dpi) control->SetScreenDpi(*dpi);
        control->Screen().SetRefreshHandler([this, id](const forms::PictureBox&) { ScreenChanged(id, false); });
    }
    m_objects[id].dispatch = std::move(created);
    return json{{"object", id}};
}

json WorkerSession::Call(const json& request) {
    const int objectId = ObjectIdOf(request);
    auto found = m_objects.find(objectId);
    const std::shared_ptr<automation::Dispatch> object = found->second.dispatch;

    automation::DispId id = 0;
    if (const auto dispid = request.find("dispid"); dispid != request.end()) {
        if (!dispid->is_number_integer()) throw AutomationError::TypeMismatch();
        // No method has a number beyond 32 bits.
        const std::optional<int32_t> number = Int32Of(*dispid);
        if (!number) throw AutomationError::NotSupported();
        id = *number;
    } else if (const auto name = request.find("name"); name != request.end() && name->is_string()) {
        id = object->GetIdOfName(name->get_ref<const std::string&>());
    } else {
        throw AutomationError(5, "Invalid procedure call or argument: no name or dispid");
    }
    std::vector<automation::Variant> args;
    if (const auto given = request.find("args"); given != request.end()) {
        if (!given->is_array()) throw AutomationError::TypeMismatch();
        for (const json& arg : *given) args.push_back(VariantFromJson(arg));
    }
    CheckPaths(id, found->second, args);
    // The report named now titles the PDFs made of it; one made of lines the page sends has no name.
    if (id == tessera::kDispGetURLData && args.size() == 1) found->second.title = ReportName(args[0].ToString());
    if (id == tessera::kDispSetNumberOfCommands) found->second.title.clear();
    automation::Variant result;
    RunOn(objectId, FlagsOf(*object, id), [&] { result = object->Invoke(id, args); });
    return JsonFromVariant(result);
}

// The page's screen moved to a display of other pixels per inch: the page
// control draws its page again at them, and the page gets the new picture.
json WorkerSession::ChangeDpi(const json& request) {
    const int objectId = ObjectIdOf(request);
    tessera::TesseraCtrl* control = PageControl(*m_objects.at(objectId).dispatch);
    if (control == nullptr) throw AutomationError(424, "Object required");
    const auto dpi = request.find("dpi");
    if (dpi == request.end()) throw AutomationError(5, "Invalid procedure call or argument: no dpi");
    const int checked = ScreenDpi(*dpi);
    RunOn(objectId, automation::kNoFlags, [&] { control->SetScreenDpi(checked); });
    return nullptr;
}

void WorkerSession::RunOn(int objectId, uint32_t flags, const std::function<void()>& work) {
    const std::shared_ptr<automation::Dispatch> object = m_objects.at(objectId).dispatch;
    const tessera::TesseraCtrl* control = PageControl(*object);
    const int64_t failures = control != nullptr ? control->FailureCount() : 0;
    m_running = objectId;
    // A call shorter than the picture interval sends one picture, as it ends.
    m_objects.at(objectId).lastScreen = std::chrono::steady_clock::now();
    m_objects.at(objectId).refreshedInCall = false;
    try {
        work();
    } catch (const AutomationError&) {
        AfterCall(objectId, flags);
        // The page control's own account of the failure, line and all.
        if (control != nullptr && control->LastFailure().Failed()) throw tessera::ReportError(control->LastFailure());
        throw;
    } catch (...) {
        AfterCall(objectId, flags);
        throw;
    }
    AfterCall(objectId, flags);
    // A print or PDF run catches its own failure and ends as if well: the
    // page hears of it all the same, as the command line tells it.
    if (control != nullptr && control->FailureCount() != failures && control->LastFailure().Failed()) {
        m_caughtFailure = ErrorJson(control->LastFailure());
    }
}

// A method that names local files may only name files of this worker's own
// folder: a page must not read or overwrite the user's files. The method's
// entry in its object's table says whether it does; an object without a
// table says nothing, so it is taken to.
void WorkerSession::CheckPaths(automation::DispId id, Object& object, const std::vector<automation::Variant>& args) {
    if ((FlagsOf(*object.dispatch, id) & automation::kTakesLocalPaths) == 0) return;
    for (const automation::Variant& arg : args) {
        if (!InsideOwnFolder(arg.ToString())) throw AutomationError::PermissionDenied();
    }
}

void WorkerSession::AfterCall(int objectId, uint32_t flags) {
    m_running = 0;
    auto found = m_objects.find(objectId);
    if (found == m_objects.end()) return;
    // The control refreshes before each line, not after the last: a call
    // that refreshed at all may have drawn since its last picture went, so
    // what changed is sent now (nothing when nothing did).
    if (found->second.screenDirty || found->second.refreshedInCall) SendScreen(objectId);
    if ((flags & automation::kMakesPdf) != 0) AnnouncePdf(objectId);
}

void WorkerSession::ScreenChanged(int objectId, bool callEnded) {
    auto found = m_objects.find(objectId);
    if (found == m_objects.end()) return;
    found->second.screenDirty = true;
    found->second.refreshedInCall = true;
    // The renderer refreshes after every line: the page gets a picture at
    // most every 100 ms while a call runs.
    if (callEnded || std::chrono::steady_clock::now() - found->second.lastScreen >= kScreenInterval) {
        SendScreen(objectId);
    }
    CheckConnection();
}

void WorkerSession::SendScreen(int objectId) {
    Object& object = m_objects.at(objectId);
    tessera::TesseraCtrl* control = PageControl(*object.dispatch);
    object.screenDirty = false;
    object.lastScreen = std::chrono::steady_clock::now();
    if (control == nullptr) return;
    if (!object.screen) object.screen = std::make_unique<ScreenDelta>();
    forms::PictureBox& picture = control->Screen();
    const std::span<const ScreenUpdate> updates = object.screen->Take(picture.DeviceContext().NativeSurface(), kMostScreenBytes);
    for (size_t i = 0; i < updates.size(); ++i) {
        const std::string head =
            ScreenHead(objectId, picture.WidthPixels(), picture.HeightPixels(), picture.Dpi(), i + 1 == updates.size(),
                       updates[i]);
        if (!m_channel.Send(FrameKind::Screen, head, updates[i].pngs)) Leave();
    }
}

void WorkerSession::AnnouncePdf(int objectId) {
    Object& object = m_objects.at(objectId);
    tessera::TesseraCtrl* control = PageControl(*object.dispatch);
    if (control == nullptr) return;
    std::string path = control->GetPDFMain();
    // A PDF handed to the desktop's reader is named in quotes.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::string key = path + '\t' + std::to_string(info.st_mtim.tv_sec) + '.' +
                            std::to_string(info.st_mtim.tv_nsec) + '\t' + std::to_string(info.st_size);
    if (key == object.announcedPdf) return;
    object.announcedPdf = key;
    const std::string token = NewToken();
    // The link keeps a copy of its own: the control writes its next PDF
    // where it wrote this one, and the link must serve the PDF it announced.
    // It carries the report's name as its title, which the browser shows.
    const fs::path copy = files::ProcessTempFolder() / "links" / (token + ".pdf");
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    const bool titled = !object.title.empty() && pdfmerge::WriteWithDocumentInfo(path, copy, object.title, "").empty();
    if (!titled && !fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec)) return;
    m_linkFiles.push_back(copy);
    // The bridge drops its oldest link in step.
    while (m_linkFiles.size() > static_cast<size_t>(settings::Current().bridgeMaxPdfLinks)) {
        fs::remove(m_linkFiles.front(), ec);
        m_linkFiles.pop_front();
    }
    if (!m_channel.Send(FrameKind::PdfLink, token + '\t' + copy.string())) Leave();
    const std::uintmax_t size = fs::file_size(copy, ec);
    SendEvent(json{{"event", "pdf"}, {"object", objectId}, {"url", "/pdf/" + token}, {"size", ec ? 0 : size}});
}

void WorkerSession::SendEvent(const json& event) {
    if (!m_channel.Send(FrameKind::Event, DumpMessage(event))) Leave();
}

std::optional<json> WorkerSession::Ask(json event, std::chrono::seconds timeout) {
    const int ask = m_nextAsk++;
    event["ask"] = ask;
    m_asking.insert(ask);
    struct Done {
        std::set<int>& asking;
        int ask;
        ~Done() { asking.erase(ask); }
    } done{m_asking, ask};
    event["object"] = m_running;
    SendEvent(event);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto answer = m_answers.find(ask); answer != m_answers.end()) {
            json value = std::move(answer->second);
            m_answers.erase(answer);
            return value;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<Frame> frame = m_channel.Receive(left);
        if (frame) {
            Take(std::move(*frame));
        } else if (m_channel.Closed()) {
            Leave();
        }
    }
}

void WorkerSession::CheckConnection() {
    // The renderer calls here after every line, and a look at the channel
    // is a system call: every few milliseconds is soon enough to notice a
    // page that left.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastCheck < kCheckInterval) return;
    m_lastCheck = now;
    while (m_channel.Readable()) {
        std::optional<Frame> frame = m_channel.Receive();
        if (!frame) Leave();
        Take(std::move(*frame));
    }
}

void WorkerSession::Take(Frame frame) {
    if (frame.kind != FrameKind::PageMessage) return;
    json message = json::parse(frame.payload, nullptr, false);
    if (IsAnswer(message)) {
        const auto ask = message.find("ask");
        // Only answers to questions asked, once each: a page cannot pile them up.
        const std::optional<int32_t> key = ask == message.end() ? std::nullopt : Int32Of(*ask);
        if (key && m_asking.count(*key) == 1) m_answers[*key] = std::move(message);
        return;
    }
    if (IsPrintersRequest(message)) return m_listing.Ask(IdOf(message));
    // The bridge bounds the calls a page has in flight, so this queue is bounded too.
    m_waiting.push_back(std::move(frame.payload));
}

void WorkerSession::Leave() {
    // The page is gone in the middle of a call: nothing of it may stay
    // behind, neither its files nor a print job half sent to the scheduler.
    printing::CancelJobsInProgress();
    RemoveOwnFolder();
    ::_exit(0);
}

}  // namespace bridge
