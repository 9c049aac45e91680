// Build tool: marks where troff may break lines of Chinese text in a manual page. groff 1.22
// breaks only at spaces, which Chinese does not have, so each paragraph would be one overlong
// line. Between two Chinese characters it puts \: (a break point that prints nothing), except
// before closing and after opening punctuation; a text line that ends in a Chinese character
// before one that starts with one is joined to it with \c, so no space shows between them.
// The title line, the section headings and the NAME section stay as written: man-db reads the
// page's one-line description from there.
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

bool IsChinese(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFF00 && u <= 0xFFEF) || u == u'“' || u == u'”' || u == u'‘' || u == u'’';
}

bool OpensPhrase(QChar c) {
  return QStringView(u"（“‘《〈「『【").contains(c);
}

bool ClosesPhrase(QChar c) {
  return QStringView(u"，。、；：？！）”’》〉」』】").contains(c);
}

bool MayBreakBetween(QChar before, QChar after) {
  return IsChinese(before) && IsChinese(after) && !OpensPhrase(before) && !ClosesPhrase(after);
}

bool IsTextLine(const QString& line) {
  return !line.isEmpty() && !line.startsWith(u'.') && !line.startsWith(u'\'');
}

bool IsMacro(const QString& line, QStringView name) {
  return line.startsWith(u'.') && QStringView(line).sliced(1).startsWith(name) &&
         (line.size() == name.size() + 1 || line[name.size() + 1] == u' ');
}

bool IsComment(const QString& line) {
  return line.startsWith(QStringLiteral(".\\\""));
}

// The first and the last character a text line prints, past font changes such as \fI.
QChar FirstShown(const QString& line) {
  qsizetype start = 0;
  while (start + 3 < line.size() && line[start] == u'\\' && line[start + 1] == u'f') {
    start += 3;
  }
  return line[start];
}

QChar LastShown(const QString& line) {
  qsizetype end = line.size();
  while (end >= 4 && line[end - 3] == u'\\' && line[end - 2] == u'f') {
    end -= 3;
  }
  return line[end - 1];
}

// The line after .TP is the tag of its paragraph and must stay a line of its own.
bool IsTag(const QStringList& lines, qsizetype i) {
  return i > 0 && IsMacro(lines[i - 1], u"TP");
}

QString WithBreakPoints(const QString& line) {
  QString marked;
  for (qsizetype i = 0; i < line.size(); ++i) {
    marked += line[i];
    if (i + 1 < line.size() && MayBreakBetween(line[i], line[i + 1])) {
      marked += QStringLiteral("\\:");
    }
  }
  return marked;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: dca_man_line_breaks PAGE.in PAGE\n", stderr);
    return 2;
  }
  QFile input(QString::fromLocal8Bit(argv[1]));
  if (!input.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "dca_man_line_breaks: cannot read %s\n", argv[1]);
    return 1;
  }
  const QStringList lines = QString::fromUtf8(input.readAll()).split(u'\n');
  QString page;
  int headings = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    headings += IsMacro(line, u"SH") ? 1 : 0;
    const bool asWritten =
        headings < 2 || IsMacro(line, u"SH") || IsMacro(line, u"SS") || IsComment(line);
    page += asWritten ? line : WithBreakPoints(line);
    const bool joined = !asWritten && i + 1 < lines.size() && IsTextLine(line) &&
                        IsTextLine(lines[i + 1]) && !IsTag(lines, i) &&
                        IsChinese(LastShown(line)) && IsChinese(FirstShown(lines[i + 1]));
    if (joined) {
      page += MayBreakBetween(LastShown(line), FirstShown(lines[i + 1])) ? QStringLiteral("\\:\\c")
                                                                         : QStringLiteral("\\c");
    }
    if (i + 1 < lines.size()) {
      page += u'\n';
    }
  }
  QFile output(QString::fromLocal8Bit(argv[2]));
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(page.toUtf8()) < 0 ||
      !output.flush()) {
    std::fprintf(stderr, "dca_man_line_breaks: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
