// Fetching data from the synthesizer into EditBank: one patch, one split, the master data or
// everything, from a Matrix-6 or a Matrix-1000, through the receive menus. Every transfer
// puts the interface in UART mode, requests the dump, stores what arrives in its place, and
// ends with a reset of the interface.
#pragma once

namespace talvo {

struct Talvo;

// R and F2 on the main screen, and the receive keys of the editors.
void ReceiveCommand(Talvo& t);
void ReceiveChooser(Talvo& t);
void Matrix6ReceiveMenu(Talvo& t, bool closeCaller);
void Matrix1000ReceiveMenu(Talvo& t, bool closeCaller);

// kind: 'P' patch, 'S' split, 'M' Matrix-6 master, 'N' Matrix-1000 master. True when the
// transfer stored data (complete or not).
bool ReceiveOne(Talvo& t, int number, char kind);
bool ReceiveAllMatrix6(Talvo& t);
bool ReceiveAllMatrix1000(Talvo& t);

// The source and destination box; false when it ended with Esc.
bool SelectSourceDestination(Talvo& t, int initial, char kind, int& source, int& destination);
void ShowNotResponding(Talvo& t);

}  // namespace talvo
