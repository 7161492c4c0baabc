#include "core/Environment.h"

#include <cstdio>

namespace korvi {
namespace {

// Without a display nobody can answer: the text goes to standard error and the box counts as
// closed without a button.
class ConsolePrompt final : public Prompt {
public:
    PromptButton show(const PromptRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.title), qUtf8Printable(request.text));
        return PromptButton::None;
    }
};

class NoShell final : public Shell {
public:
    bool open(const QString&, const QString&) override { return false; }
};

Environment& current() {
    static ConsolePrompt prompt;
    static NoShell shell;
    static SystemClock clock;
    static Environment environment{&prompt, &shell, &clock, Regional::system()};
    return environment;
}

}  // namespace

Environment& env() { return current(); }

ScopedEnvironment::ScopedEnvironment(Environment replacement) : saved_(current()) {
    current() = std::move(replacement);
}

ScopedEnvironment::~ScopedEnvironment() { current() = saved_; }

}  // namespace korvi
