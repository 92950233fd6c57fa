#pragma once
// Says why the program does not start, in a small window: started from a menu, nobody reads its
// standard error.
#include <QString>

namespace tolka::ui {

// Blocks until the user closes it. Needs the application object.
void showRefusal(const QString& reason);

}  // namespace tolka::ui
