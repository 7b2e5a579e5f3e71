// The Windows unit tests run on a real desktop of Wine's (a virtual X server), with the
// program's application object as the program has it.
#include <gtest/gtest.h>

#include "Forms.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
