// Table rows of parameterized tests: one name generator and one printer.
//
// Every row struct has a `name` member (a C string or std::string) that says
// what the row checks. Use RowName as the fourth argument of
// INSTANTIATE_TEST_SUITE_P, and put `using qvtest::PrintTo;` in the
// namespace of the row struct, so that a failure prints the row's name
// instead of its raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qvtest {

template <class Row>
concept NamedRow = requires(const Row& row) { std::string(row.name); };

// Test names may hold only letters, digits and underscores.
inline std::string SafeTestName(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name.empty() ? std::string("_") : name;
}

struct RowName {
    template <NamedRow Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return SafeTestName(std::string(info.param.name));
    }
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << std::string(row.name);
}

} // namespace qvtest
