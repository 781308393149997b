#pragma once
// The report checker's closer looks at a line, beyond reading its fields:
// each command table entry names the one its word needs. Each runs the code
// drawing runs, so it fails as drawing would, or warns about what drawing
// does silently.

#include <cstddef>
#include <string>

#include "platform/automation/dispatch.h"

namespace tessera::render {

class LineValues;

// What a deeper check may ask of the checker running it.
class LineCheck {
public:
    virtual ~LineCheck() = default;
    // A warning about field index of the line being checked.
    virtual void Warn(size_t index, std::string reason) = 0;
    // The PDF417 control the checker encodes with, made at first use.
    virtual automation::Dispatch& TwoDControl() = 0;
};

}  // namespace tessera::render

namespace tessera::check {

// Font: a face that is not installed, and what stands in for it.
void FontInstalled(const render::LineValues& line, render::LineCheck& check);
// BarCode: data Code 39 draws as red squares or cannot read back.
void Code39Data(const render::LineValues& line, render::LineCheck& check);
// 2D: options and data the PDF417 control refuses, encoded as drawing encodes them.
void TwoDEncodes(const render::LineValues& line, render::LineCheck& check);

}  // namespace tessera::check
