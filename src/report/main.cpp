#include <cstdio>

// Placeholder until the report command lands: it says what it will be.
int main()
{
    std::puts("drovik-report: the statistics report is not built yet.");
    return 0;
}
