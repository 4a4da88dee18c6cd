// Namespaces over the XML tokens: each name as its namespace and local name,
// what the namespaces make not well-formed refused with its line and cause,
// as expat's namespace mode refuses it.

#include "xmlnamespaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two names share the id 1, so code that asks only for the id treats them alike, while uri() still
// tells them apart. Names the tests use beyond these, such as urn:other and urn:u, are left out on
// purpose to show what an unknown namespace gives.
constexpr NamespaceReader::Known kKnown[] = {
    {"urn:main", 1}, {"urn:main:strict", 1}, {"urn:rels", 2}};

// A name as "{uri}local", or "local" of one in no namespace, with the id of
// a known namespace after it ("#1").
std::string Named(std::string_view uri, std::string_view local, int space) {
  // An empty `uri` means no namespace, so no braces are written. A negative `space` marks a
  // namespace that is not among the known ones, or none at all, and leaves the "#" off:
  // {urn:other}a, but {urn:main}a#1.
  std::string out = uri.empty()
                        ? std::string(local)
                        : "{" + std::string(uri) + "}" + std::string(local);
  if (space >= 0) out += "#" + std::to_string(space);
  return out;
}

// What the reader reads of `document`: "(name" and " name=[value]" for a
// start tag, ")name" for an end tag, "[text]", and at last "end" or the
// fault with its line.
std::string Transcript(const std::string& document) {
  NamespaceReader reader(document, kKnown);
  std::string out;
  // The loop ends only at kEnd or kError, so whatever was read before a fault stays in the
  // transcript ahead of it.
  for (;;) {
    switch (reader.Next()) {
      case XmlReader::kStartTag:
        out += "(" + Named(reader.uri(), reader.local(), reader.space()) + "\n";
        // The expected transcripts list no xmlns attribute: declarations are used to resolve names
        // and are not counted among the attributes.
        for (size_t i = 0; i < reader.attribute_count(); ++i) {
          out += " " +
                 Named(reader.attribute_uri(i), reader.attribute_local(i),
                       reader.attribute_space(i)) +
                 "=[" + std::string(reader.attribute_value(i)) + "]\n";
        }
        break;
      case XmlReader::kEndTag:
        out += ")" + Named(reader.uri(), reader.local(), reader.space()) + "\n";
        break;
      case XmlReader::kText:
        out += "[" + std::string(reader.text()) + "]\n";
        break;
      case XmlReader::kEnd:
        return out + "end";
      case XmlReader::kError:
        return out +
               (reader.problem() == XmlReader::Problem::kTooDeep
                    ? "too deep"
                    : "malformed") +
               ", line " + std::to_string(reader.line()) + ": " +
               reader.cause();
    }
  }
}

// One row of the two tables below: `what` names the case when it fails, and `read` is the full
// transcript expected, compared as a whole so that an extra or missing token fails too.
struct Case {
  const char* what;
  std::string document;
  std::string read;
};

TEST(NamespaceReaderTest, NamesAreTheirNamespacesAndLocalNames) {
  // A self-closing tag gives both a start and an end, so "<a/>" reads as "(a" and ")a". An
  // attribute without a prefix is in no namespace, even where a default is declared: r stays plain
  // inside {urn:main}a. A prefix may be used before its declaration in the same tag, so names can
  // be resolved only after all attributes of the tag are known.
  const Case cases[] = {
      {"the default namespace, known, and an attribute in none",
       "<a xmlns=\"urn:main\" r=\"1\"/>",
       "({urn:main}a#1\n r=[1]\n){urn:main}a#1\nend"},
      {"a prefix, wherever its declaration stands among the attributes",
       "<x:a x:t=\"s\" t=\"n\" xmlns:x=\"urn:main:strict\"/>",
       "({urn:main:strict}a#1\n {urn:main:strict}t#1=[s]\n t=[n]\n"
       "){urn:main:strict}a#1\nend"},
      {"another namespace", "<a xmlns=\"urn:other\"/>",
       "({urn:other}a\n){urn:other}a\nend"},
      {"no namespace at all", "<a b=\"1\"/>", "(a\n b=[1]\n)a\nend"},
      {"a declaration holds inside its element only",
       "<r xmlns:y=\"urn:rels\"><y:a/></r>",
       "(r\n({urn:rels}a#2\n){urn:rels}a#2\n)r\nend"},
      {"an inner default hides an outer, and an empty one undoes it",
       "<a xmlns=\"urn:main\"><b xmlns=\"urn:other\"><c xmlns=\"\"/></b>"
       "<d/></a>",
       "({urn:main}a#1\n({urn:other}b\n(c\n)c\n){urn:other}b\n"
       "({urn:main}d#1\n){urn:main}d#1\n){urn:main}a#1\nend"},
      {"a prefix bound again inside",
       "<x:a xmlns:x=\"urn:main\"><x:b xmlns:x=\"urn:other\"/><x:c/></x:a>",
       "({urn:main}a#1\n({urn:other}b\n){urn:other}b\n({urn:main}c#1\n"
       "){urn:main}c#1\n){urn:main}a#1\nend"},
      {"xml is bound without a declaration, and may be declared as it is",
       "<t xml:space=\"preserve\" xmlns:xml=\"http://www.w3.org/XML/1998/"
       "namespace\"> </t>",
       "(t\n {http://www.w3.org/XML/1998/namespace}space=[preserve]\n[ ]\n)t\n"
       "end"},
      {"a namespace's name by reference", "<a xmlns=\"urn:m&#97;in\"/>",
       "({urn:main}a#1\n){urn:main}a#1\nend"},
      {"two prefixes of one namespace, on attributes of other names",
       "<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:y=\"2\"/>",
       "(a\n {urn:u}x=[1]\n {urn:u}y=[2]\n)a\nend"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Transcript(c.document), c.read) << c.what;
  }
}

TEST(NamespaceReaderTest, WhatNamespacesForbidIsRefusedWithItsLineAndCause) {
  // Half of them on each of two elements, within the attributes an
  // element may have.
  std::string many;
  // The second element is opened inside the first, which keeps the declarations of both in force
  // together. Side by side, the first element's would be gone before the second began.
  for (int half = 0; half < 2; ++half) {
    many += "<a";
    // The `<=` gives one more than half on each element. With the limit of 100 that is 51 each and
    // 102 in all: the first start tag passes and is in the transcript, the second is refused.
    for (int i = 0; i <= kMaxXmlNamespaces / 2; ++i) {
      // The half is part of the prefix, so no element declares a prefix twice and the inner ones
      // do not rebind the outer. The namespace names do repeat, so the limit counts declarations
      // and not distinct namespaces.
      many += " xmlns:p" + std::to_string(half) + "_" + std::to_string(i) +
              "=\"urn:" + std::to_string(i) + "\"";
    }
    many += ">";
  }
  many += "</a></a>";
  const Case cases[] = {
      {"an element's prefix that nothing binds", "<a>\n<y:v/></a>",
       "(a\n[\n]\nmalformed, line 2: the element <y:v>, whose prefix y no "
       "declaration binds"},
      {"an attribute's prefix that nothing binds",
       "<c xmlns=\"urn:main\"\n t=\"s\" y:t=\"inlineStr\"/>",
       "malformed, line 1: the attribute y:t, whose prefix y no declaration "
       "binds"},
      {"a prefix out of its element's scope",
       "<a><b xmlns:y=\"urn:u\"/><y:c/></a>",
       "(a\n(b\n)b\nmalformed, line 1: the element <y:c>, whose prefix y no "
       "declaration binds"},
      {"two attributes of one namespace and local name",
       "<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:x=\"2\"/>",
       "malformed, line 1: the attributes p:x and q:x, one name of one "
       "namespace"},
      {"the prefix xml bound to another namespace",
       "<a xmlns:xml=\"urn:other\"/>",
       "malformed, line 1: the prefix xml bound to another namespace than its "
       "own"},
      {"the namespace of xml bound to another prefix",
       "<a xmlns:x=\"http://www.w3.org/XML/1998/namespace\"/>",
       "malformed, line 1: the namespace of the prefix xml bound to another "
       "prefix"},
      {"the namespace of xml as the default",
       "<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>",
       "malformed, line 1: the namespace of the prefix xml bound to another "
       "prefix"},
      {"the prefix xmlns declared", "<a xmlns:xmlns=\"urn:other\"/>",
       "malformed, line 1: a declaration of the prefix xmlns"},
      {"the namespace of xmlns bound",
       "<a xmlns:x=\"http://www.w3.org/2000/xmlns/\"/>",
       "malformed, line 1: the namespace of xmlns bound to a prefix"},
      {"a prefix declared empty", "<a xmlns:p=\"\"/>",
       "malformed, line 1: the prefix p declared empty, which XML 1.0 does "
       "not allow"},
      {"two colons", "<a:b:c xmlns:a=\"urn:u\"/>",
       "malformed, line 1: the name a:b:c, which is no name with a namespace "
       "prefix"},
      {"a colon first", "<:a/>",
       "malformed, line 1: the name :a, which is no name with a namespace "
       "prefix"},
      {"a colon last", "<a b:=\"1\"/>",
       "malformed, line 1: the name b:, which is no name with a namespace "
       "prefix"},
      {"a local name that begins with a digit",
       "<a xmlns:p=\"urn:u\" p:1=\"x\"/>",
       "malformed, line 1: the name p:1, which is no name with a namespace "
       "prefix"},
      {"a declaration of a prefix that is no name", "<a xmlns:-p=\"urn:u\"/>",
       "malformed, line 1: the name xmlns:-p, which is no name with a "
       "namespace prefix"},
      {"a processing instruction's name with a colon", "<a><?a:b x?></a>",
       "(a\nmalformed, line 1: a processing instruction whose name holds a "
       "':'"},
      {"more declarations in force than any workbook makes", many,
       "(a\ntoo deep, line 1: more than 100 namespace declarations in force "
       "at once"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Transcript(c.document), c.read) << c.what;
  }
}

TEST(NamespaceReaderTest, PlainChildTextIsOnlyOfTheNamespaceAsked) {
  // The child is in the default namespace: read in one step only where
  // that is the one asked for, and then its parent is over too.
  const auto read = [](const std::string& document, int space) {
    // Reads up to the start of <c>, tries the one-step read of its child, and returns "no" or the
    // text followed by the namespaces of the start tags that come next. EXPECT is used since
    // ASSERT needs a function that returns void.
    NamespaceReader reader(document, kKnown);
    EXPECT_EQ(reader.Next(), XmlReader::kStartTag);  // <r>
    EXPECT_EQ(reader.Next(), XmlReader::kStartTag);  // <c>
    std::string_view text;
    // The explicit std::string keeps the return type the same on every path, as a lambda with a
    // deduced type requires.
    if (!reader.PlainChildText(space, "v", text)) return std::string("no");
    // Copied before the reader moves on, because a string_view owns no text of its own.
    std::string out(text);
    // The bindings of <c> are gone with it.
    while (reader.Next() == XmlReader::kStartTag) {
      out += " (" + std::string(reader.uri()) + ")";
    }
    return out;
  };
  // The second <c/> adds " ()": its namespace is empty, so the default declared on the first <c>
  // no longer holds.
  EXPECT_EQ(read("<r><c xmlns=\"urn:main\"><v>12</v></c><c/></r>", 1), "12 ()");
  // The child is in urn:main, which has the id 1, and 2 is asked for.
  EXPECT_EQ(read("<r xmlns=\"urn:main\"><c><v>12</v></c></r>", 2), "no");
  // Asking for kNoNamespace does not match a child in no namespace either; the one-step read
  // serves known namespaces only.
  EXPECT_EQ(read("<r><c><v>12</v></c></r>", NamespaceReader::kNoNamespace),
            "no");
  // The child is in the namespace asked for, but through a prefix and not the default, so it is
  // not read in one step.
  EXPECT_EQ(read("<r xmlns:x=\"urn:main\"><c><x:v>12</x:v></c></r>", 1), "no");
}

}  // namespace
