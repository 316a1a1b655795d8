// The desktop program's entry: everything happens in run(), which never returns.
#include "app/run.h"

int main() { velmora::run(); }
