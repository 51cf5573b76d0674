#pragma once
// std::function alone for the headers that name it in declarations:
// libstdc++ keeps it apart from the rest of <functional>, which would
// otherwise come with every matrix header.

#if __has_include(<bits/std_function.h>)
#include <bits/std_function.h>
#else
#include <functional>
#endif
