#include "core/root_job.h"

// No interface sprite takes input yet: the pass and the mouse mapping are empty.
void VeskRootJob::InputPass() {}

void VeskRootJob::ForwardScreenRects() {}
