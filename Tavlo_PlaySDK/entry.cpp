// Library load: the shared object's constructor. Unloading runs through the exit
// handlers that LibraryLoad registers, in the order it documents.

#include "ports/Lifecycle.h"

namespace {

__attribute__((constructor)) void TavloPlayerLoad()
{
    tavlo::LibraryLoad();
}

} // namespace
