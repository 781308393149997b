#pragma once
// The merge library: a job that writes one output file holding the pages of
// its inputs in the order they were added. A job is made, given its inputs
// one call at a time and run by closing it; each step is a small function
// over qpdf's own classes.

#include <cstdint>
#include <string>

namespace pdfmerge {

// The function code that adds an input's pages to a job.
inline constexpr int32_t kAddPages = 175;
// At most this many jobs exist at once; further creations answer 0.
inline constexpr int32_t kMaxJobs = 64;
// At most this many inputs per job; further ones answer -1.
inline constexpr int32_t kMaxInputs = 100000;

// A new job that will write output; greater than 0 on success, 0 when the
// path is empty or too many jobs are open.
int32_t apCreateMerge(const std::string& output);

// With kAddPages: adds input's pages after those added before; 0 on
// success, -1 for an unknown handle or code. The file is read when the job
// runs. The other arguments are kept for the callers' sake.
int32_t apSetFunction(int32_t handle, int32_t code, int32_t option1, int32_t option2, const std::string& input,
                      const std::string& pageRange);

// Runs the job and ends it: the output holds every input's pages in order.
// 0 on success; -1 when it failed, and then no output file is left behind
// and LastError() says why.
int32_t apClose(int32_t handle);

// The reason of the last failure of apClose or CheckInput in this thread.
std::string LastError();

// Opens a PDF file the way a job would and counts its pages; -1 when it
// cannot be read as PDF (LastError() says why). The parse is kept for the
// job that later joins the same file, even renamed, so an attachment checked
// on arrival is parsed once (a bounded number of parses are kept).
int64_t CheckInput(const std::string& input);

}  // namespace pdfmerge
