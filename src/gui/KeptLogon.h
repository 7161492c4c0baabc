#pragma once

#include <QString>

namespace korvi {

// The main window's never-connected session: it only holds the kept logon, in memory, for the
// run of the program. A kept logon exists when LogonPassword is not empty.
struct KeptLogon {
    QString LogonUsername;
    QString LogonPassword;
    QString LogonDatabase;

    bool exists() const { return !LogonPassword.isEmpty(); }
};

}  // namespace korvi
