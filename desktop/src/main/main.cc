// The desktop program's entry: everything happens in run(), which never returns.
#include "lib/run.h"

int main() { velmora::run(); }
