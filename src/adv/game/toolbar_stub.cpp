// Stand-in until the toolbar exists: an empty job.
#include "adv/game/toolbar.h"

ref_ptr<VeskJob> CreateAvgToolBar() { return ref_ptr<VeskJob>(new VeskJob()); }
