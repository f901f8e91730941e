// Prints pow, sin and atan2 from the C library, linked as vemblo-render is: under the one-ulp-off
// preload its output changes, which shows that the preload reaches a program linked that way.

#include <cmath>
#include <cstdio>

int main() {
    volatile double x = 0.3;
    volatile double y = 20.5;
    volatile double a = 10000.1;
    std::printf("%a %a %a\n", std::pow(x, y), std::sin(a), std::atan2(x, y));
    return 0;
}
