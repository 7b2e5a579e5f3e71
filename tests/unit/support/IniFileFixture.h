// The fixture of the settings file's tests: a fresh folder with the file's path in it,
// and the file's bytes and the folder's entries as the tests put and read them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "IniFiles.h"
#include "TestSupport.h"

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = std::filesystem::path(std::u8string(Temp.Path().begin(), Temp.Path().end()));
        Path = Temp.File("kestrab4.ini");
    }

    void Put(const std::string& bytes, const std::string& path = {}) const
    {
        std::ofstream(path.empty() ? Path : path, std::ios::binary) << bytes;
    }
    std::string Bytes(const std::string& path = {}) const
    {
        std::ifstream in(path.empty() ? Path : path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Dir)) names.insert(e.path().filename().string());
        return names;
    }

    TempDir Temp;
    std::filesystem::path Dir;
    std::string Path;
};

// The message of a write that fails.
inline std::string Message(const std::string& path) { return "nach " + path + " kann nicht geschrieben werden"; }

// Runs the write and returns the message of the EIniFileException it raised.
template <typename Write>
std::string FailureOf(Write write)
{
    try {
        write();
    } catch (const EIniFileException& e) {
        return e.Message();
    }
    return "(kein Fehler)";
}
