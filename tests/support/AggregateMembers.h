/*
 * Hands the members of a struct to a caller's visitor, with the choice of code made while
 * compiling. forEachMember asks memberCount for a number; memberCount tries 48, 47 and so on
 * through bracedWith, which fills the braces with AnyMember objects that convert to whatever a
 * member wants. The number then picks one of 48 branches by if constexpr, and that branch names
 * the members and calls the visitor on them one after another. No state is kept between calls, and
 * no counting is left for run time.
 */
#pragma once
// Walks the members of a plain struct (an aggregate) without a list of their names: the
// count comes from the largest brace initialisation the struct takes, and the members from
// a structured binding of that count, which fails to compile when the count is wrong.
// For checks over services structs; no reflection, no macros.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace orv::test {

// Stands for any member in a trial initialisation; never called.
struct AnyMember {
    // The compiler deduces T from the member being initialised: an int member asks for T = int, a
    // Foo & member for T = Foo. Returning T & rather than T is what lets a non-const reference
    // member bind, since such a reference takes no temporary. For a member held by value the trial
    // is then a copy from an lvalue, so a member type that cannot be copied makes the trial fail.
    // There is no body, so use outside an unevaluated expression would not link.
    template <class T>
    operator T &() const;
};

// The index is dropped; it is there so that a pack of indices can be expanded into a list of the
// same length. With I = 0, 1, 2 the expansion gives three AnyMember types, one for each position
// in the braces.
template <std::size_t>
using AnyMemberAt = AnyMember;

template <class T, std::size_t... I>
constexpr bool bracedWith(std::index_sequence<I...>)
{
    // The requires expression turns "does not compile" into false instead of stopping the build,
    // and evaluates nothing, so no T is ever made. For struct { int a; int b; } two objects give
    // true and three give false. A member that is itself a struct takes one object, because
    // AnyMember converts to it as a whole. A member that is an array cannot be initialised that
    // way and takes one object for each element, so int[3] adds three to the count.
    return requires { T{AnyMemberAt<I>{}...}; };
}

// The largest count that initialises: smaller ones fail where a reference member would be
// left unbound, larger ones where there is no member left.
template <class T, std::size_t N = 48>
constexpr std::size_t memberCount()
{
    // The search goes downwards because smaller counts can fit too: with three plain members, 3,
    // 2, 1 and 0 all compile, and the first fit from above is the true number. Here 48 to 4 fail
    // and 3 is returned. N == 0 ends the search whether or not empty braces fit, so 0 means either
    // an empty struct or one for which no trial worked. The else branch must stay under if
    // constexpr: otherwise N - 1 would be instantiated at 0 too, wrap to the largest size_t and go
    // on.
    if constexpr (N == 0 || bracedWith<T>(std::make_index_sequence<N>{}))
        return N;
    else
        return memberCount<T, N - 1>();
}

// Calls `visit(member)` for each member of `value` in declaration order; a reference
// member comes as what it refers to.
template <class T, class Visit>
void forEachMember(T &value, Visit &&visit)
{
    // T is deduced with its const, so a const S gives T = const S; taking that off lets both forms
    // share one count. The const is not lost for the visit, since the bindings below are made on
    // `value` itself. It has to be constexpr because the branches and the assertion read it at
    // compile time.
    constexpr std::size_t count = memberCount<std::remove_cv_t<T>>();
    // Zero lands here: an empty struct, or one where no trial fitted, such as a struct with a
    // reference member beyond position 48. A struct with more than 48 members and no such
    // reference still gives 48, because the rest may be left without an initialiser. It passes
    // this line and is refused by the binding in the last branch, which has 48 names for a larger
    // number of members.
    static_assert(count > 0 && count < 49, "not a struct of at most 48 members");
    // Each branch writes out its names, hence one branch for each count. The test has to be if
    // constexpr: the branches that are not taken are dropped before they are instantiated, whereas
    // with a plain if the compiler would check the binding of every length against the same struct
    // and reject it.
    if constexpr (count == 1) {
        // The & makes the names refer to the caller's object, not to a copy. A visitor can
        // therefore change a member, compare its address or use it after the walk, for as long as
        // the caller's object lives. It also lets a struct that cannot be copied be walked.
        auto &[m1] = value;
        // `visit` is called as an lvalue and is not forwarded, because the longer branches call it
        // again and a moved-from visitor could have lost its state. A counter kept in the visitor
        // thus runs on from one member to the next. What the visitor returns is dropped, so it
        // cannot end the walk early by its result.
        visit(m1);
    }
    else if constexpr (count == 2) {
        // With struct { int a; QString b; }, m1 is the int and m2 the string. The call is compiled
        // once for each member type, so the visitor has to accept both; a lambda taking auto &
        // does.
        auto &[m1, m2] = value;
        // Separate statements keep the order fixed: the first call has returned before the second
        // begins. If the visitor throws, the members after that point are not visited.
        visit(m1); visit(m2);
    }
    else if constexpr (count == 3) {
        // For a const struct { int a; Foo &b; int c; }, m1 and m3 are const, but m2 is a plain
        // Foo: const on the struct does not reach through a reference. A visitor can therefore
        // still change what b refers to.
        auto &[m1, m2, m3] = value;
        visit(m1); visit(m2); visit(m3);
    }
    else if constexpr (count == 4) {
        // A default member initialiser does not lower the count. If the fourth member has one,
        // braces with three objects compile as well, but the search has met four before it gets
        // there.
        auto &[m1, m2, m3, m4] = value;
        visit(m1); visit(m2); visit(m3); visit(m4);
    }
    else if constexpr (count == 5) {
        // The walk is one level deep. A nested struct arrives whole as a single member, and a
        // visitor that wants its contents has to call forEachMember on it again.
        auto &[m1, m2, m3, m4, m5] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5);
    }
    else if constexpr (count == 6) {
        auto &[m1, m2, m3, m4, m5, m6] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6);
    }
    else if constexpr (count == 7) {
        auto &[m1, m2, m3, m4, m5, m6, m7] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7);
    }
    else if constexpr (count == 8) {
        // Static data members and functions take no place in the braces or in the binding, so a
        // struct with eight data members and two static ones comes here, not to the branch for
        // ten.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8);
    }
    else if constexpr (count == 9) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
    }
    else if constexpr (count == 10) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10);
    }
    else if constexpr (count == 11) {
        // The visitor gets no name and no index. To tell two members of the same type apart it has
        // to compare addresses or count its calls, and counting ties it to the declaration order
        // of the struct.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11);
    }
    else if constexpr (count == 12) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12);
    }
    else if constexpr (count == 13) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13);
    }
    else if constexpr (count == 14) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14);
    }
    else if constexpr (count == 15) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15] = value;
        // The compiler guards the line above but not this one. A name too many or too few in the
        // binding is an error, while a missing or doubled visit call compiles and leaves a member
        // out or visits it twice, so both lines have to be changed together.
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15);
    }
    else if constexpr (count == 16) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16);
    }
    else if constexpr (count == 17) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17);
    }
    else if constexpr (count == 18) {
        // A pointer member is handed over as the pointer itself, so a null pointer reaches the
        // visitor as null. A reference member, by contrast, comes as the object and leaves nothing
        // to test for null.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
    }
    else if constexpr (count == 19) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19);
    }
    else if constexpr (count == 20) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20);
    }
    else if constexpr (count == 21) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21);
    }
    else if constexpr (count == 22) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22);
    }
    else if constexpr (count == 23) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23);
    }
    else if constexpr (count == 24) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24);
    }
    else if constexpr (count == 25) {
        // A struct that grows from 24 to 25 members comes here at the next compile with no edit in
        // this header, and its new member is visited at the place where it was declared.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25);
    }
    else if constexpr (count == 26) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26);
    }
    else if constexpr (count == 27) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
    }
    else if constexpr (count == 28) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28);
    }
    else if constexpr (count == 29) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29);
    }
    else if constexpr (count == 30) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30);
    }
    else if constexpr (count == 31) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31);
    }
    else if constexpr (count == 32) {
        // Members that can be called, such as a std::function, are passed to the visitor like the
        // others and are not called by the walk. Whether one is empty is for the visitor to ask.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32);
    }
    else if constexpr (count == 33) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33);
    }
    else if constexpr (count == 34) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34);
    }
    else if constexpr (count == 35) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35);
    }
    else if constexpr (count == 36) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
    }
    else if constexpr (count == 37) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37);
    }
    else if constexpr (count == 38) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38);
    }
    else if constexpr (count == 39) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39);
    }
    else if constexpr (count == 40) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40);
    }
    else if constexpr (count == 41) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41);
    }
    else if constexpr (count == 42) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42);
    }
    else if constexpr (count == 43) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43);
    }
    else if constexpr (count == 44) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44);
    }
    else if constexpr (count == 45) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
    }
    else if constexpr (count == 46) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45); visit(m46);
    }
    else if constexpr (count == 47) {
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45); visit(m46); visit(m47);
    }
    else if constexpr (count == 48) {
        // The limit of 48 stands in three places: the default N of memberCount, the assertion at
        // the top and this last branch. To raise it, change all three and add a branch for each
        // new count. There is no final else, so a count that passed the assertion without having a
        // branch would compile to a walk that visits nothing.
        auto &[m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48] = value;
        visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9); visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18); visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27); visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36); visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45); visit(m46); visit(m47); visit(m48);
    }
}

} // namespace orv::test
