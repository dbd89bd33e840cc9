// Waits until its standard input closes, then ends: a process a test can
// list, open and trim, and stop by closing a pipe.

#include <windows.h>

int main() {
    char received = 0;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &received, 1, &read, nullptr) && read > 0) {
    }
    return 0;
}
