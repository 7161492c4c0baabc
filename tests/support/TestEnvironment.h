#pragma once

// Test doubles of the platform seams: scripted prompts, a recording shell, a fixed clock and
// fixed regional settings. Everything else in tests is the real code.

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <ostream>

#include "core/Environment.h"

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace korvi::test {

// What the windows remember (folders, databases, choices) goes to `folder` in either settings
// format, never to the user's own settings.
inline void keepSettingsIn(const QString& folder) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

// Records every message box; answers from a script (first in, first out), else with the
// fallback answer.
class RecordingPrompt final : public Prompt {
public:
    PromptButton show(const PromptRequest& request) override {
        shown.append(request);
        if (onShow) onShow(request);
        if (!answers.empty()) {
            const PromptButton answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return fallback;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& r : shown) out.append(r.text);
        return out;
    }

    QList<PromptRequest> shown;
    std::deque<PromptButton> answers;
    PromptButton fallback = PromptButton::None;
    std::function<void(const PromptRequest&)> onShow;
};

struct ShellCall {
    QString program;
    QString parameters;
};

class RecordingShell final : public Shell {
public:
    bool open(const QString& program, const QString& parameters) override {
        calls.append({program, parameters});
        return result;
    }
    QList<ShellCall> calls;
    bool result = true;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : at(std::move(at)) {}
    QDateTime now() const override { return at; }
    QDateTime at;
};

// Norwegian-style settings: day.month.year, 24-hour time, decimal comma.
inline Regional norwegianRegional() {
    return Regional(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"), QLatin1Char(','));
}
// US-style settings: month/day/year, 12-hour time, decimal point.
inline Regional usRegional() {
    return Regional(QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"), QLatin1Char('.'),
                    QLocale(QLocale::English, QLocale::UnitedStates));
}

// The doubles, and `environment` holding them, to hand to the code under test; runs the test in
// a fresh temporary working directory (the error log and exports are written to the current
// directory).
class TestEnvironment {
public:
    explicit TestEnvironment(Regional regional = norwegianRegional(),
                             QDateTime at = QDateTime(QDate(2024, 5, 26), QTime(9, 41, 7)))
        : clock(std::move(at)),
          regional(regional),
          environment{&prompt, &shell, &clock, std::move(regional)},
          saved_(QDir::currentPath()) {
        QDir::setCurrent(dir.path());
    }
    ~TestEnvironment() { QDir::setCurrent(saved_); }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString path(const QString& name) const { return dir.filePath(name); }

    RecordingPrompt prompt;
    RecordingShell shell;
    FixedClock clock;
    // The regional settings the test began with; a window may change the environment's own.
    Regional regional;
    // The doubles as the seams handed to the code under test.
    Environment environment;
    QTemporaryDir dir;

private:
    QString saved_;
};

}  // namespace korvi::test
