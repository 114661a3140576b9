// Opening a file by path through the process-wide stream manager.
#pragma once
#include "core/ref_ptr.h"
#include "storage/stream.h"

// The stream of the path; empty when it is not found (the manager is created when missing).
ref_ptr<IGStream> OpenStream(const char* path);
