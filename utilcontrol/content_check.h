#pragma once
// What a download to a file must begin with: a PDF attachment's or a
// picture's header is looked at as soon as its first bytes arrive, so an
// answer that is something else (an error page, an endless stream) is
// refused at once instead of being written out whole.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvrutil {

class ContentCheck {
public:
    static constexpr int kInvalidFormat = 321;

    // kind: "PDF", "Picture", or "" for any content. Another kind fails with
    // 5. name is what a picture's refusal calls it (its URL).
    ContentCheck(std::string_view kind, std::string name);

    // Takes the next bytes; fails with 321 once they show the content is not
    // of the kind, and a picture's with 481 once they are more bytes than a
    // picture the settings allow can hold.
    void Take(std::string_view bytes);
    // The body ended: fails with 321 when it was too short to be of the kind.
    void Finish();
    // True for an error of Take or Finish: the content was refused.
    static bool IsRefusal(int number);

private:
    void Judge(bool atEnd);

    enum class Kind { Any, Pdf, Picture } m_kind = Kind::Any;
    std::string m_name;
    std::string m_head;
    bool m_judged = false;
    int64_t m_total = 0;
};

}  // namespace kvrutil
