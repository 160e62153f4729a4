program StringReplaceFlags;
uses SysUtils;
var
  Flags: TReplaceFlags;
begin
  WriteLn(StringReplace('a-b-c', '-', '+', []));
  WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  WriteLn(StringReplace('Cat cat CAT', 'cat', 'dog', [rfIgnoreCase]));
  WriteLn(StringReplace('Cat cat CAT', 'cat', 'dog', [rfReplaceAll, rfIgnoreCase]));
  WriteLn(StringReplace('Cat cat CAT', 'cat', 'dog', [rfReplaceAll]));
  // the replacement is never searched again
  WriteLn(StringReplace('aaa', 'a', 'aa', [rfReplaceAll]));
  WriteLn(StringReplace('half%20life%3A', '%20', ' ', [rfReplaceAll]));
  WriteLn('[', StringReplace('', 'x', 'y', [rfReplaceAll]), ']');
  WriteLn(StringReplace('abc', '', 'y', [rfReplaceAll]));
  WriteLn(StringReplace('x.y.z', '.', '', [rfReplaceAll]));
  Flags := [rfReplaceAll];
  Include(Flags, rfIgnoreCase);
  WriteLn(StringReplace('AbAB', 'ab', '-', Flags));
  if rfIgnoreCase in Flags then
    WriteLn('ignore case set');
end.
