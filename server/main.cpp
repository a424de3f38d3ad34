#include <cstdio>

int main()
{
    std::puts("listening on 127.0.0.1:0");
    return 0;
}
