// The Matrix-1000 commands menu (X on the main screen): select and lock a bank, unlock it,
// and set group mode, with the three values changed by + and -; and the whole unit's backup,
// verify and restore.
#pragma once

namespace talvo {

struct Talvo;

void Matrix1000Commands(Talvo& t);

}  // namespace talvo
