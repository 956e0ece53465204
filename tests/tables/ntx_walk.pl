#!/usr/bin/perl
# Independent reader of Clipper NTX indexes for the table tests, built on
# XBase::Index (libdbd-xbase-perl). Prints the index in its order, one
# "record<TAB>key" line per entry: keys of text indexes in hex, keys of
# numeric indexes as XBase::Index decodes them.
#
#   ntx_walk.pl FILE C|N
use strict;
use warnings;
use XBase::Index;

my ($file, $type) = @ARGV;
my $index = XBase::Index->new($file, type => $type)
    or die "cannot open $file: " . XBase::Index->errstr;
$index->prepare_select or die $index->errstr;
while (my ($key, $recno) = $index->fetch) {
    if ($type eq 'N') {
        printf "%d\t%.4f\n", $recno, $key;
    } else {
        printf "%d\t%s\n", $recno, unpack('H*', $key);
    }
}
die "walk failed: " . $index->errstr if $index->errstr;
