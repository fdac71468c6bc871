// The shapes of code lines the layout passes and the style inference share.
#include "formatter/model/code_shapes.h"

#include <gtest/gtest.h>

namespace {

// One code text and the answer expected for it. The three tables below share this row type, and
// the loop under each table decides which predicate is asked.
struct ShapeRow {
    const char* code;
    bool expected;
};

// A head may end in qualifiers, a trailing return type or a constructor's initializers. "int b)"
// counts too, as the last line of a parameter list broken over lines. Control statements, lambdas
// (also inside an unclosed call) and a text ending in ";" do not.
TEST(CodeShapes, FunctionHeadsEndWithTheirParametersOrQualifiers) {
    const ShapeRow rows[] = {
        {"int f(int a)", true},
        {"int A::f() const", true},
        {"void g() const noexcept override", true},
        {"void h() &&", true},
        {"void h() const&", true},
        {"auto g() -> int", true},
        {"auto g() -> std::vector<int>", true},
        {"auto g() -> decltype(x)", true},
        {"A::A() : x(1), y(2)", true},
        {"int b)", true},
        {"T& operator[](int i)", true},
        {"TEST(A, B)", true},
        {"if (a)", false},
        {"for (;;)", false},
        {"while (p)", false},
        {"switch (x)", false},
        {"catch (const E& e)", false},
        {"auto l = [](int x)", false},
        {"g([&](int x)", false},
        {"f(a);", false},
        {"void f() try", false},
        {"struct S : B", false},
        {"namespace n", false},
        {"int x", false},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(shapes::IsFunctionHead(row.code), row.expected);
    }
}

// Blanks may stand before the colon, as in "retry :". Access specifiers, "default:" and the Qt
// words look the same but are refused, and so is a label with code after it.
TEST(CodeShapes, GotoLabelsAreANameAloneBeforeTheColon) {
    const ShapeRow rows[] = {
        {"done:", true},           {"retry :", true},     {"_x1:", true},       {"public:", false},
        {"private:", false},       {"protected:", false}, {"default:", false},  {"signals:", false},
        {"Q_SLOTS:", false},       {"case 1:", false},    {"out: x();", false}, {"a::b:", false},
        {"private slots:", false}, {"1:", false},         {":", false},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(shapes::IsGotoLabel(row.code), row.expected);
    }
}

// The brace may still be missing, as in "namespace a". An alias and a single extern "C"
// declaration open no block, and "namespaces();" shows that the keyword must be a whole word.
TEST(CodeShapes, NamespaceLinesOpenANamespaceOrALinkageBlock) {
    const ShapeRow rows[] = {
        {"namespace a", true},
        {"namespace {", true},
        {"inline namespace v1 {", true},
        {"extern \"C\"", true},
        {"extern \"C++\" {", true},
        {"namespace fs = std::fs;", false},
        {"extern \"C\" int f();", false},
        {"namespaces();", false},
        {"int x;", false},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(shapes::IsNamespaceLine(row.code), row.expected);
    }
}

}  // namespace
