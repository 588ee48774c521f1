#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# groff breaks lines only at blanks, and Chinese text has none: this puts a
# zero-width break point (\:) after each Chinese character of a manual page,
# and joins a source line that ends in one to the next without the blank a
# line break would make (\c). Requests stay as they are, and so does the NAME
# section, which mandb reads for whatis.
#   perl -CSD chinese-man-breaks.pl < page.1 > page-with-breaks.1
use strict;
use warnings;

my $chinese = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
# Punctuation that may not start a line: no break before it.
my $closing = qr/[\x{3001}\x{3002}\x{FF0C}\x{FF1A}\x{FF1B}\x{FF09}\x{FF01}\x{FF1F}\x{201D}\x{300D}]/;
my @lines = <STDIN>;
my $inName = 0;
for my $i (0 .. $#lines) {
  my $line = $lines[$i];
  if ($line =~ /^\.SH/) {
    # NAME, or 名称 in a Chinese page.
    $inName = $line =~ /^\.SH "?(NAME|\x{540D}\x{79F0})/;
  } elsif ($line !~ /^\./ && !$inName) {
    $line =~ s/($chinese)(?=\S)(?!$closing)/$1\\:/g;
    my $next = $i < $#lines ? $lines[$i + 1] : '';
    $line =~ s/($chinese)\n\z/$1\\c\n/ if $next =~ /^$chinese/;
    # A closing mark at the start of the next line joins it all the same.
    $line =~ s/\n\z/\\c\n/ if $next =~ /^$closing/ && $line !~ /\\c\n\z/;
  }
  print $line;
}
