// Which kind a tag name belongs to: the heading prefixes must not swallow one another.
#include <gtest/gtest.h>

#include "core/format_kinds.h"

namespace {

/// A tag name and the kind it belongs to ("" for none).
struct TagKindCase {
  const char* tag;
  const char* kind;
};

const TagKindCase TAG_KIND_CASES[] = {
    {"format_bold_1_0_1_5", "bold"},
    {"format_italic_2_3_2_4", "italic"},
    {"format_underline_1_0_1_1", "underline"},
    {"format_overstrike_1_0_1_1", "overstrike"},
    {"format_heading_1_0_1_9", "heading"},
    {"format_heading2_1_0_1_9", "heading2"},
    {"format_heading3_1_0_1_9", "heading3"},
    {"format_bold_x_1_0_1_5", "bold"},  // a stored type bold_x still names a bold tag
    {"format_heading4_1_0_1_9", ""},
    {"format_untyped_1_0_1_5", ""},
    {"format_bold", ""},
    {"sel", ""},
};

TEST(FormatKinds, TagNamesMapToTheKindWhosePrefixTheyBeginWith) {
  for (const TagKindCase& c : TAG_KIND_CASES) {
    const core::FormatKind* kind = core::kind_of_tag(c.tag);
    EXPECT_EQ(kind == nullptr ? "" : kind->name, c.kind) << c.tag;
  }
}

TEST(FormatKinds, OnlyTheThreeHeadingKindsExcludeOneAnother) {
  for (const core::FormatKind& kind : core::FORMAT_KINDS)
    EXPECT_EQ(kind.heading, kind.name.starts_with("heading")) << kind.name;
}

}  // namespace
