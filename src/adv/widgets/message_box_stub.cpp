// Stand-in until the message boxes exist: no notice, every question answered No.
#include "adv/widgets/message_box.h"

void ShowNotice(const char*, int, int, int) {}
bool AskYesNo(const char*, int, int, const BgPoint*) { return false; }
