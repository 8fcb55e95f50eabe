// The clipboard as the editor sees it: text in and out. The view provides
// the system's; tests provide their own.
#pragma once

#include <string>

namespace mle {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::u16string Text() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
};

} // namespace mle
