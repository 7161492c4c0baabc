#pragma once

#include <QDateTime>

namespace korvi {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The real clock, for whoever is given no other; it holds no state.
inline const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace korvi
