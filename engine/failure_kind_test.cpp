/*
 * Covers shortening type names, including nested and template ones, and describing exceptions of
 * std types and of a non-class type.
 */
#include "failure_kind.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace {

TEST(FailureKind, ShortTypeNames) {
    EXPECT_EQ(engine::short_type_name("boost::system::system_error"), "system_error");
    EXPECT_EQ(engine::short_type_name("std::runtime_error"), "runtime_error");
    // Inline namespaces in a demangled name are cut like any other component.
    EXPECT_EQ(engine::short_type_name("nlohmann::json_abi_v3_11_2::detail::type_error"), "type_error");
    EXPECT_EQ(engine::short_type_name("ns::holder<std::pair<int, int>>"), "holder");
    EXPECT_EQ(engine::short_type_name("int"), "int");
}

TEST(FailureKind, DescribesTheCaughtException) {
    auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return engine::describe_current_failure();
        }
        // Reached only when thrower returns normally.
        return std::string("nothing thrown");
    };
    EXPECT_EQ(describe([] { throw std::runtime_error("boom"); }), "runtime_error: boom");
    EXPECT_EQ(describe([] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }),
              "system_error: Permission denied");
    // An int carries no what(), so only its kind and the separator remain.
    EXPECT_EQ(describe([] { throw 42; }), "int: ");
}

}  // namespace
