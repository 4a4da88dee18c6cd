// The XML reader: what it reads of each construct of XML 1.0, each fault
// it refuses with its line and cause, and that no document makes it nest
// calls or memory past its bounds.

#include "xmlreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the reader reads of `document`, an event a line: "(name" and
// " attribute=[value]" for a start tag, ")name" for an end tag, "[text]",
// and at last "end" or the fault.
std::string Transcript(const std::string& document) {
  XmlReader reader(document);
  std::string out;
  // Only kEnd and kError leave this loop, so a reader that reached neither would hang the test
  // rather than fail it. There is no default case: an event of some new kind would be passed over
  // without a mark in the transcript.
  for (;;) {
    switch (reader.Next()) {
      case XmlReader::kStartTag: {
        // The event comes once the whole tag has been read, so a fault within a tag leaves no
        // "(name" behind: "<c r=\"<\"/>" gives the fault line alone, while "<a><b x=\"1\"" still
        // shows "(a" for the tag before it.
        out += "(" + std::string(reader.name()) + "\n";
        // Each value read first: each stays valid while the others are.
        std::vector<std::string_view> values;
        for (size_t i = 0; i < reader.attribute_count(); ++i) {
          values.push_back(reader.attribute_value(i));
        }
        // Written in a second pass, after the last call of attribute_value(): if a later call
        // overwrote what an earlier view points to, the wrong value would show up here.
        for (size_t i = 0; i < reader.attribute_count(); ++i) {
          // GCC 12 at -O3 takes the one-character literal put before a new
          // string here for a copy that may overlap; it cannot (the literal is
          // no part of the string): a false -Wrestrict, silenced for this line
          // alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
          out += " " + std::string(reader.attribute_name(i)) + "=[" +
                 std::string(values[i]) + "]\n";
#pragma GCC diagnostic pop
        }
        break;
      }
      case XmlReader::kEndTag:
        out += ")" + std::string(reader.name()) + "\n";
        break;
      case XmlReader::kText:
        // Text stands in brackets so that spaces and line ends at its edges can be seen, and so
        // that an empty text event would show as "[]" instead of vanishing.
        out += "[" + std::string(reader.text()) + "]\n";
        break;
      case XmlReader::kEnd:
        return out + "end";
      case XmlReader::kError: {
        // Indexed by the number of the reader's Problem, so the words must stay in the order of
        // that enum. A value added in its middle shifts the words after it, and one added at its
        // end needs a word here or the index runs past the array.
        static const char* const kProblems[] = {"", "malformed", "DOCTYPE",
                                                "not UTF-8", "too deep"};
        return out + kProblems[static_cast<int>(reader.problem())] +
               ", line " + std::to_string(reader.line()) + ": " +
               reader.cause();
      }
    }
  }
}

// The document is a std::string, not a const char*, so that it can hold a NUL. Such cases give
// their length by hand: "<t>a\0</t>" is 9 bytes, and without the 9 it would be cut to "<t>a".
struct Case {
  const char* what;
  std::string document;
  std::string read;
};

void ExpectTranscripts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // EXPECT and not ASSERT, so one failing case does not hide those after it; `what` tells which
    // one it was, as the line reported is the same for the whole table.
    EXPECT_EQ(Transcript(c.document), c.read) << c.what;
  }
}

TEST(XmlReaderTest, TextIsWhatXmlSaysItIs) {
  // A run of text comes as one event, however CDATA sections, comments, processing instructions
  // and references divide it. In "a<![CDATA[<b>&amp;]]]]><![CDATA[>]]>c" the first section ends at
  // the last "]]" before its '>', so it holds "<b>&amp;]]"; the second adds ">", and the whole
  // reads "a<b>&amp;]]>c". Where nothing is left, as with an empty CDATA section or a comment
  // alone, there is no text event. Line ends become "\n" only where they stand as bytes: "&#13;"
  // stays a CR.
  ExpectTranscripts({
      {"spaces alone", "<t xml:space=\"preserve\">" + std::string(16, ' ') +
                           "</t>",
       "(t\n xml:space=[preserve]\n[" + std::string(16, ' ') + "]\n)t\nend"},
      {"spaces without xml:space", "<t>   </t>", "(t\n[   ]\n)t\nend"},
      {"a run of spaces before a run of text",
       "<si><r><t xml:space=\"preserve\">  </t></r><r><t>WARD</t></r></si>",
       "(si\n(r\n(t\n xml:space=[preserve]\n[  ]\n)t\n)r\n(r\n(t\n[WARD]\n)t\n"
       ")r\n)si\nend"},
      {"CDATA", "<t><![CDATA[WARD 7]]></t>", "(t\n[WARD 7]\n)t\nend"},
      {"CDATA among text and markup in it",
       "<t>a<![CDATA[<b>&amp;]]]]><![CDATA[>]]>c</t>",
       "(t\n[a<b>&amp;]]>c]\n)t\nend"},
      {"empty CDATA", "<t><![CDATA[]]></t>", "(t\n)t\nend"},
      {"comment", "<t>WARD<!-- a - b --> 7</t>", "(t\n[WARD 7]\n)t\nend"},
      {"processing instruction", "<t>WARD<?pi data?> 7<?empty?>!</t>",
       "(t\n[WARD 7!]\n)t\nend"},
      {"a comment alone is no text", "<t><!--x--></t>", "(t\n)t\nend"},
      {"line ends", "<t>a\r\nb\rc\r\r\nd\n</t>",
       "(t\n[a\nb\nc\n\nd\n]\n)t\nend"},
      {"a CR in CDATA", "<t><![CDATA[a\r\nb\rc]]></t>", "(t\n[a\nb\nc]\n)t\nend"},
      {"a CR by reference stays", "<t>a&#13;&#10;b&#xD;</t>",
       "(t\n[a\r\nb\r]\n)t\nend"},
      {"entities", "<t>&lt;&gt;&amp;&quot;&apos;</t>", "(t\n[<>&\"']\n)t\nend"},
      {"character references",
       "<t>&#65;&#x42;&#x00043;&#233;&#x5317;&#x1F600;&#9;</t>",
       "(t\n[ABC\xC3\xA9\xE5\x8C\x97\xF0\x9F\x98\x80\t]\n)t\nend"},
      {"UTF-8, DEL and C1 characters as they are",
       "<t>Z\xC3\xBCrich \x7F\xC2\x85\xC2\x9F</t>",
       "(t\n[Z\xC3\xBCrich \x7F\xC2\x85\xC2\x9F]\n)t\nend"},
      {"']' and ']]' without '>'", "<t>a]b]]c]</t>", "(t\n[a]b]]c]]\n)t\nend"},
      {"text between elements", "<a> <b/>x\n</a>",
       "(a\n[ ]\n(b\n)b\n[x\n]\n)a\nend"},
  });
}

TEST(XmlReaderTest, AttributesAreNormalisedAsXmlSays) {
  // A CR LF in a value counts as one line end and so gives one space: "x\r\ny\rz\tw\nv" reads "x y
  // z w v". The same characters written as references are kept. Namespaces are not resolved: "x:c"
  // is the name as it stands, and xmlns:x is listed like any other attribute. An empty element
  // such as "<c/>" gives an end tag too, so callers need no case of their own for it.
  ExpectTranscripts({
      {"plain", "<c r=\"D2\" s='1' t = \"inlineStr\"/>",
       "(c\n r=[D2]\n s=[1]\n t=[inlineStr]\n)c\nend"},
      {"white space as spaces, references as their characters",
       "<a v=\"x\r\ny\rz\tw\nv\" w=\"&#9;&#10;&#13;&lt;&amp;&quot;&apos;\"/>",
       "(a\n v=[x y z w v]\n w=[\t\n\r<&\"']\n)a\nend"},
      {"the other quote", "<a v=\"it's\" w='\"q\"'/>",
       "(a\n v=[it's]\n w=[\"q\"]\n)a\nend"},
      {"'>' in a value", "<a v=\"a>b\"/>", "(a\n v=[a>b]\n)a\nend"},
      {"prefixes kept", "<x:c x:r=\"1\" xmlns:x=\"u\"></x:c>",
       "(x:c\n x:r=[1]\n xmlns:x=[u]\n)x:c\nend"},
      {"names beyond ASCII",
       "<\xC3\xA9l attr\xC2\xB7ibut=\"\xE5\x8C\x97\"/>",
       "(\xC3\xA9l\n attr\xC2\xB7ibut=[\xE5\x8C\x97]\n)\xC3\xA9l\nend"},
  });
}

TEST(XmlReaderTest, PrologAndEpilogue) {
  // Nothing outside the root makes an event, not even white space, whereas white space between
  // elements inside the root is text. A processing instruction is taken for the XML declaration by
  // its whole name, so "xml-stylesheet" is an ordinary one.
  ExpectTranscripts({
      {"declaration, comments, PIs and space around the root",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<!-- c --><?pi?>\n<a/>\n<!-- after --><?pi x?>\n",
       "(a\n)a\nend"},
      {"byte order mark", "\xEF\xBB\xBF<a/>", "(a\n)a\nend"},
      {"declaration in single quotes, utf-8 in any case",
       "<?xml version='1.0' encoding='utf-8'?><a/>", "(a\n)a\nend"},
      {"declaration of version 1.1 and no encoding",
       "<?xml version=\"1.1\" standalone='no' ?><a/>", "(a\n)a\nend"},
      {"a PI whose name begins with xml", "<?xml-stylesheet href=\"a\"?><a/>",
       "(a\n)a\nend"},
  });
}

TEST(XmlReaderTest, WhatIsNotWellFormedIsRefusedWithItsLineAndCause) {
  const std::string line3 = "<a>\n\r\n";
  ExpectTranscripts({
      {"a bare '&'", "<t>A & B</t>",
       "(t\nmalformed, line 1: an '&' that begins no entity or character "
       "reference"},
      {"'&' without ';'", "<t>&amp</t>",
       "(t\nmalformed, line 1: an '&' that begins no entity or character "
       "reference"},
      {"an entity XML does not define", line3 + "<t>&nbsp;</t></a>",
       "(a\n[\n\n]\n(t\nmalformed, line 3: the entity &nbsp;, which XML does "
       "not define"},
      {"a reference to NUL", "<t>&#0;</t>",
       "(t\nmalformed, line 1: a reference to the character U+0000, which XML "
       "does not allow"},
      {"a reference to a control", "<t a=\"&#x1B;\"/>",
       "malformed, line 1: a reference to the character U+001B, which XML "
       "does not allow"},
      {"a reference to a surrogate", "<t>&#xD800;</t>",
       "(t\nmalformed, line 1: a reference to the character U+D800, which XML "
       "does not allow"},
      {"a reference to U+FFFE", "<t>&#65534;</t>",
       "(t\nmalformed, line 1: a reference to the character U+FFFE, which XML "
       "does not allow"},
      {"a reference past U+10FFFF", "<t>&#x110000;</t>",
       "(t\nmalformed, line 1: a reference to the character U+110000, which "
       "XML does not allow"},
      {"a reference of many digits", "<t>&#x" + std::string(40, 'F') + ";</t>",
       "(t\nmalformed, line 1: a reference to the character U+FFFFFF, which "
       "XML does not allow"},
      {"a reference without digits", "<t>&#x;</t>",
       "(t\nmalformed, line 1: an '&' that begins no entity or character "
       "reference"},
      {"a control character", "<t>a\x01</t>",
       "(t\nmalformed, line 1: the character U+0001, which XML does not "
       "allow"},
      {"a NUL", std::string("<t>a\0</t>", 9),
       "(t\nmalformed, line 1: the character U+0000, which XML does not "
       "allow"},
      {"U+FFFF", "<t>\xEF\xBF\xBF</t>",
       "(t\nmalformed, line 1: the character U+FFFF, which XML does not "
       "allow"},
      {"Latin-1, not UTF-8", "<t>Z\xFCrich</t>",
       "(t\nmalformed, line 1: the byte 0xFC, which is not UTF-8"},
      {"an overlong form", "<t>\xC0\xBC</t>",
       "(t\nmalformed, line 1: the byte 0xC0, which is not UTF-8"},
      {"a surrogate in UTF-8", "<t>\xED\xA0\x80</t>",
       "(t\nmalformed, line 1: the byte 0xED, which is not UTF-8"},
      {"UTF-8 cut short at the end", "<t>\xE5\x8C",
       "(t\nmalformed, line 1: the byte 0xE5, which is not UTF-8"},
      {"'<' in a value", "<c r=\"<\"/>",
       "malformed, line 1: a '<' in the value of the attribute r"},
      {"a control in a value", "<c r=\"\x02\"/>",
       "malformed, line 1: the character U+0002, which XML does not allow"},
      {"']]>' in text", "<a>]]></a>",
       "(a\nmalformed, line 1: ']]>' in text"},
      {"crossed tags", "<a><b></a></b>",
       "(a\n(b\nmalformed, line 1: the end tag </a> where </b> belongs"},
      {"an element that does not end", "<a><b></b>",
       "(a\n(b\n)b\nmalformed, line 1: the document ends inside the element "
       "<a>"},
      {"a tag that does not end", "<a><b x=\"1\"", 
       "(a\nmalformed, line 1: a tag that does not end"},
      {"a value that does not end", "<a x=\"1/>",
       "malformed, line 1: a tag that does not end"},
      {"an attribute given twice", "<a b=\"1\" b=\"2\"/>",
       "malformed, line 1: the attribute b given twice"},
      {"an attribute given twice among others of its first letter",
       "<a bc=\"1\" b=\"2\" bd=\"3\" bc=\"4\"/>",
       "malformed, line 1: the attribute bc given twice"},
      {"attributes without space between them", "<a b=\"1\"c=\"2\"/>",
       "malformed, line 1: a tag <a> that is not well-formed"},
      {"an attribute without a value", "<a b/>",
       "malformed, line 1: the attribute b without a value"},
      {"a value without quotes", "<a b=1/>",
       "malformed, line 1: the value of the attribute b without quotes"},
      {"an end tag with an attribute", "<a></a b=\"1\">",
       "(a\nmalformed, line 1: an end tag </a> that is not well-formed"},
      {"'<' that begins nothing", "<a>< b/></a>",
       "(a\nmalformed, line 1: a '<' that begins no tag"},
      {"'<!' that begins nothing", "<a><!x></a>",
       "(a\nmalformed, line 1: a '<!' that begins no comment or CDATA "
       "section"},
      {"'--' in a comment", "<a><!-- a -- b --></a>",
       "(a\nmalformed, line 1: '--' inside a comment"},
      {"a comment ending in '-'", "<a><!-- a ---></a>",
       "(a\nmalformed, line 1: '--' inside a comment"},
      {"a comment that does not end", "<a><!-- a </a>",
       "(a\nmalformed, line 1: a comment that does not end"},
      {"a CDATA section that does not end", "<a><![CDATA[x</a>",
       "(a\nmalformed, line 1: a CDATA section that does not end"},
      {"a CDATA section outside the root", "<![CDATA[x]]><a/>",
       "malformed, line 1: a '<' that begins no tag"},
      {"a PI without a name", "<a><? x?></a>",
       "(a\nmalformed, line 1: a processing instruction without a name"},
      {"an XML declaration not at the start", " <?xml version=\"1.0\"?><a/>",
       "malformed, line 1: an XML declaration that is not at the start of the "
       "document"},
      {"a PI named XML", "<a><?XML x?></a>",
       "(a\nmalformed, line 1: an XML declaration that is not at the start of "
       "the document"},
      {"a declaration without a version", "<?xml encoding=\"UTF-8\"?><a/>",
       "malformed, line 1: an XML declaration that is not well-formed"},
      {"a declaration of version 2.0", "<?xml version=\"2.0\"?><a/>",
       "malformed, line 1: an XML declaration that is not well-formed"},
      {"a declaration out of order",
       "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
       "malformed, line 1: an XML declaration that is not well-formed"},
      {"two roots", "<a/><b/>",
       "(a\n)a\nmalformed, line 1: markup after the root element"},
      {"text before the root", "x<a/>",
       "malformed, line 1: text before the root element"},
      {"a reference outside the root", "<a/>&amp;",
       "(a\n)a\nmalformed, line 1: text after the root element"},
      {"text after the root", "<a/>\n\nx",
       "(a\n)a\nmalformed, line 3: text after the root element"},
      {"nothing", "", "malformed, line 1: no root element"},
      {"only a declaration", "<?xml version=\"1.0\"?>\n",
       "malformed, line 2: no root element"},
      {"lines counted with CR LF and a lone CR", "<a>\r\n\r\r\n<b></a>",
       "(a\n[\n\n\n]\n(b\nmalformed, line 4: the end tag </a> where </b> "
       "belongs"},
  });
}

TEST(XmlReaderTest, DoctypeOtherEncodingsAndExcessAreRefused) {
  // These faults are of other kinds than "malformed", so a caller can tell a file in the wrong
  // form from a broken one. A DOCTYPE is refused where it begins, so the entity declared in it is
  // never expanded. The UTF-16 case needs its length, 10 bytes, because half of its characters'
  // bytes are NUL.
  ExpectTranscripts({
      {"DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"aaaa\">]><a>&e;</a>",
       "DOCTYPE, line 1: a DOCTYPE"},
      {"DOCTYPE after the declaration",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"x\"><a/>",
       "DOCTYPE, line 2: a DOCTYPE"},
      {"DOCTYPE inside", "<a><!DOCTYPE a></a>", "(a\nDOCTYPE, line 1: a DOCTYPE"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
       "not UTF-8, line 1: it declares the encoding ISO-8859-1"},
      {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10),
       "not UTF-8, line 1: it is in UTF-16"},
  });
  std::string deep;
  for (int i = 0; i < kMaxXmlDepth; ++i) deep += "<a>";
  // Copied before the end tags are added below: `deeper` holds start tags only, one more than the
  // limit, while `deep` goes on to become a complete document exactly at the limit.
  std::string deeper = deep + "<b>";
  for (int i = 0; i < kMaxXmlDepth; ++i) deep += "</a>";
  const std::string read = Transcript(deep);
  // The last 6 characters are ")a", a line end and "end": the outermost element was closed and the
  // document read to its end.
  EXPECT_EQ(read.substr(read.size() - 6), ")a\nend");
  EXPECT_EQ(read.find("too deep"), std::string::npos);
  const std::string refused = Transcript(deeper);
  // The transcript begins with a line for each start tag that was accepted, so only what follows
  // the last line end is compared. The 100 is written out here although the loops take
  // kMaxXmlDepth, so a change of the limit has to look at this text too; the same goes for the
  // attributes below.
  EXPECT_EQ(refused.substr(refused.rfind('\n') + 1),
            "too deep, line 1: elements nested more than 100 deep");
  std::string attributes = "<a";
  for (int i = 0; i < kMaxXmlAttributes; ++i) {
    // The names a0, a1, a2 and so on all differ, and so does the b added below, so that the limit
    // is what refuses the tag and not an attribute given twice.
    attributes += " a" + std::to_string(i) + "=\"\"";
  }
  EXPECT_EQ(Transcript(attributes + "/>").substr(0, 2), "(a");
  // One attribute over the limit refuses the tag before its event, so no "(a" comes first. The
  // kind of fault is the one used for nesting, "too deep"; only the cause tells them apart.
  EXPECT_EQ(Transcript(attributes + " b=\"\"/>"),
            "too deep, line 1: an element of more than 100 attributes");
}

TEST(XmlReaderTest, AFaultStopsTheReadForGood) {
  // Two start tags, then an end tag that does not match the open <b>. The second kError below
  // shows that the reader does not go on past the bad tag, where "</a>" might otherwise pass for
  // the end of an element.
  const std::string document = "<a><b></a>";
  XmlReader reader(document);
  EXPECT_EQ(reader.Next(), XmlReader::kStartTag);
  EXPECT_EQ(reader.Next(), XmlReader::kStartTag);
  EXPECT_EQ(reader.Next(), XmlReader::kError);
  EXPECT_EQ(reader.Next(), XmlReader::kError);
  const std::string good = "<a/>";
  XmlReader done(good);
  // These two calls take the start and the end of the empty element; the document is then used up,
  // and asking again must keep giving kEnd.
  done.Next();
  done.Next();
  EXPECT_EQ(done.Next(), XmlReader::kEnd);
  EXPECT_EQ(done.Next(), XmlReader::kEnd);
}

// What the reader reads of `document` where `shortcut`, tried at each start
// tag, may read an element in one go: "[text]" for what it reads, else
// "(name" for a start tag, ")" for an end tag and "'text'" for a text.
std::string ReadWith(
    const std::string& document,
    const std::function<bool(XmlReader&, std::string_view&)>& shortcut) {
  XmlReader reader(document);
  std::string read;
  // GCC 12 at -O3 takes the one-character literals put before new strings
  // in this loop for copies that may overlap; they cannot (a literal is no
  // part of the string): a false -Wrestrict, silenced for the loop alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (XmlReader::Event e; (e = reader.Next()) != XmlReader::kEnd;) {
    // Returning is needed here: the loop waits for kEnd, and after a fault Next() gives kError for
    // good.
    if (e == XmlReader::kError) return read + "error: " + reader.cause();
    std::string_view text;
    // When the shortcut succeeds it has consumed the element with its end tag, so no ")" follows
    // and Next() goes on behind it. When it declines it must leave the reader as it was: the
    // branch below still asks for the name of this tag, and Next() then reads the content from its
    // start.
    if (e == XmlReader::kStartTag && shortcut(reader, text)) {
      read += "[" + std::string(text) + "]";
    } else if (e == XmlReader::kStartTag) {
      read += "(" + std::string(reader.name());
    } else if (e == XmlReader::kEndTag) {
      read += ")";
    } else {
      // Only kText is left here. Its quotes, against the brackets of the shortcut, show in the
      // result which way a text was read, so a shortcut that wrongly declined or wrongly accepted
      // changes the string even when the text is the same.
      read += "'" + std::string(reader.text()) + "'";
    }
  }
#pragma GCC diagnostic pop
  return read;
}

TEST(XmlReaderTest, PlainTextOfAnElementIsReadInOneGo) {
  // Each element <v> read by PlainElementText() where it can be, else by
  // Next(): the same texts, and the same events after.
  EXPECT_EQ(
      ReadWith("<r><v>12</v><v></v><v/><v>a&amp;b</v><v>x<w/></v>"
               "<v>\xC3\xBC</v><v>1\r\n2</v><v>t</v ><u>end</u></r>",
               [](XmlReader& reader, std::string_view& text) {
                 // The name is tested first, so the shortcut is never tried on <r>, <w> or <u>. It
                 // takes "<v>12</v>" and "<v></v>" but declines "<v/>", references, child
                 // elements, bytes beyond ASCII, a CR and an end tag with a space in it; for these
                 // the result shows "(v" and then what Next() read.
                 return reader.name() == "v" && reader.PlainElementText(text);
               }),
      "(r[12][](v)(v'a&b')(v'x'(w))(v'\xC3\xBC')(v'1\n2')(v't')(u'end'))");
}

TEST(XmlReaderTest, PlainTextOfAnElementsOnlyChildIsReadInOneGo) {
  // Each <c> whose only content is a <v> of plain text (with at most
  // xml:space="preserve", as written by spreadsheet programs) is read by
  // PlainChildText(), and both elements are over; any other is read by
  // Next() as it stands.
  EXPECT_EQ(
      ReadWith("<r><c><v>12</v></c><c><v></v></c><c><v>a&amp;b</v></c>"
               "<c><v>1</v><f/></c><c> <v>2</v></c><c><v x=\"1\">3</v></c>"
               "<c><x:v>4</x:v></c><c><v>5</v></c ><c><v>6</v ></c>"
               "<c><w>7</w></c><c/><c><v>8</v></c>"
               "<c><v xml:space=\"preserve\"> 9 </v></c>"
               "<c><v xml:space='preserve'>10</v></c>"
               "<c><v xml:space=\"default\">11</v></c></r>",
               [](XmlReader& reader, std::string_view& text) {
                 // Tried at <c> only, with the child's name given. What it declines reads in full
                 // through Next(), so the <v> inside such a <c> shows up as an element of its own:
                 // "<c><v x=\"1\">3</v></c>" gives "(c(v'3'))". Even xml:space='preserve' in
                 // single quotes goes that way.
                 if (reader.name() != "c" || !reader.PlainChildText("v", text)) {
                   return false;
                 }
                 // <r> is 1 and <c> is 2: the depth after the shortcut is what it would be at the
                 // end tag of <c> read by Next(), where the element that ends still counts. A 3
                 // would mean that <v> was left open, and later end tags would then be matched
                 // against the wrong element.
                 EXPECT_EQ(reader.depth(), 2);
                 return true;
               }),
      "(r[12][](c(v'a&b'))(c(v'1')(f))(c' '(v'2'))(c(v'3'))"
      "(c(x:v'4'))(c(v'5'))(c(v'6'))(c(w'7'))(c)[8][ 9 ](c(v'10'))"
      "(c(v'11')))");
}

TEST(XmlReaderTest, DepthCountsTheOpenElements) {
  const std::string document = "<a><b>t<c/></b></a>";
  XmlReader reader(document);
  std::string depths;
  for (XmlReader::Event e; (e = reader.Next()) != XmlReader::kEnd;) {
    // ASSERT leaves the test at once; with EXPECT a fault would keep the loop running for ever, as
    // kEnd would not come.
    ASSERT_NE(e, XmlReader::kError);
    // One digit for each event, which can be read back only while the depth stays below 10.
    depths += std::to_string(reader.depth());
  }
  // a, b, the text in b, c begins and ends, b ends, a ends.
  EXPECT_EQ(depths, "1223321");
}

TEST(XmlReaderTest, NestingAsDeepAsTheFileAllowsCostsNoStack) {
  // 2 MiB of start tags, what a part may hold: refused at the limit, not
  // by a crash; and a long flat document is read whole.
  std::string deep;
  // 700000 tags of 3 bytes are 2100000 bytes, just over 2 MiB (2097152).
  for (int i = 0; i < 700000; ++i) deep += "<a>";
  XmlReader reader(deep);
  int events = 0;
  while (reader.Next() == XmlReader::kStartTag) ++events;
  // The start tag that would pass the limit is refused instead of given, so the count equals the
  // limit and is not one more. The check of the problem after it makes sure that depth was the
  // reason for stopping.
  EXPECT_EQ(events, kMaxXmlDepth);
  EXPECT_EQ(reader.problem(), XmlReader::Problem::kTooDeep);
  std::string flat = "<a>";
  // Each <b> closes before the next one opens, so the depth never passes 2. This shows that the
  // limits hold for the elements open at one time and the attributes of one tag, not for their
  // totals over the document, of which there are 200000 here.
  for (int i = 0; i < 200000; ++i) flat += "<b x=\"1\">&amp;</b>";
  flat += "</a>";
  XmlReader wide(flat);
  int texts = 0;
  for (XmlReader::Event e; (e = wide.Next()) != XmlReader::kEnd;) {
    ASSERT_NE(e, XmlReader::kError);
    // The comparison adds 1 for a text and 0 for any other event. The total must match the number
    // of <b> elements, so a text lost, split or doubled anywhere would show.
    texts += e == XmlReader::kText;
  }
  EXPECT_EQ(texts, 200000);
}

}  // namespace
