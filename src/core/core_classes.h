// Fills the engine-class slots of the core classes. Call before the root registry is created
// (the entry point and tests do), so that RegisterEngineFactories files them.
#pragma once

void InstallCoreClasses();
