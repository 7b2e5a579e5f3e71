// Quendrix: a live magnifier and colour picker in an always-on-top tool window.
#include "Forms.h"
#include "Main.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    return Application->Run();
}
