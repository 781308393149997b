#pragma once
// A queue opened by name and its default settings: the record a print run
// starts from, in which it changes only the copies.

#include <cstdint>
#include <memory>
#include <string>

namespace printing {

namespace detail {
class CupsDestination;
}

// Default settings of a queue.
struct DevMode {
    int16_t copies = 1;       // the queue's own default number of copies
    int dpiX = 600;           // its default resolution, else TESSERA_PRINTER_DPI
    int dpiY = 600;
    double pageWidthInches = 8.5;  // its default media, else US Letter
    double pageHeightInches = 11;
};

class Printer {
public:
    // Null when there is no such queue or the scheduler cannot be reached
    // (LastPrintError says which).
    static std::unique_ptr<Printer> Open(const std::string& name);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    const std::string& Name() const { return m_name; }
    DevMode DefaultDevMode() const;

private:
    Printer() = default;
    std::string m_name;
    std::unique_ptr<detail::CupsDestination> m_destination;
};

}  // namespace printing
