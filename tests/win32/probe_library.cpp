// A library with one function that tells which copy of it answered.

#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI ProbeCopy() { return PROBE_COPY; }
