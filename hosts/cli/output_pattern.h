#pragma once
// The output name of a run over many reports, a pattern: "%s" is the
// source's name without folder and extension (for a URL the last part of
// its path), "%n" its ordinal from 1 ("%04n" padded with zeros). Other "%"
// sequences ("%d", "%%") are left for the page-number pattern of render,
// or, where there is none, "%%" becomes "%".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/source_list.h"

namespace cli {

// The name of source, the run's index-th from 0 (its ordinal, %n, counts
// from 1). pagePattern: keep "%%" for the page-number pattern that is read
// after. A made name is always a file: "-" becomes "./-", never standard
// output.
std::string OutputFor(const std::string& pattern, const std::string& source, size_t index, bool pagePattern);

// Checks the outputs of a run over many sources, before anything is made: a
// usage error (exit 2) when the output is standard output, two sources
// would get the same name (OutputFor), or, with pagePattern, a page number
// would run into digits beside it (a1's page 1 and a's page 11 both
// "a11.png"), unless it is padded to the digits of the most pages.
void CheckOutputs(const std::string& pattern, const SourceList& sources, bool pagePattern);

// The zero padding of a "%0Nd" or "%0Nn" sequence: at pattern[at], after
// its "%", reads "0N" (advancing at past it) and gives N; 0 without a "0".
// A width past 9 is no padding: -1.
int ReadPadding(const std::string& pattern, size_t& at);

// number written with at least width digits, zeros in front.
std::string Padded(int64_t number, int width);

// Where the page-number pattern of an output name is: the text before and
// after it and the zero-padded width (0: none). nullopt when the name holds
// none; "%%" stands for "%".
struct PagePattern {
    std::string before, after;
    int width = 0;
    std::string NameOf(int32_t page) const;
};
std::optional<PagePattern> FindPagePattern(const std::string& name);

// What %s stands for: "invoice" for "reports/invoice.txt" or
// "https://example.com/r/invoice.txt?id=7", "stdin" for "-".
// Never ".", ".." or empty: a name whose stem would be one of them is kept
// whole, dots and all made "_" where even that is one.
std::string SourceStem(const std::string& source);

}  // namespace cli
