program Strings;
uses SysUtils, StrUtils;
var
  s, t, u: string;
  i, n: Integer;
  c: Char;
begin
  s := 'Hello, World';
  WriteLn(Length(s), ' ', s[1], s[Length(s)], ' ', Copy(s, 8, 5), ' ', Copy(s, 8, 100), '|', Copy(s, 50, 2), '|');
  WriteLn(Pos('World', s), ' ', Pos('xyz', s), ' ', Pos('o', s), ' ', PosEx('o', s, 6));
  t := s;            { shared until written }
  t[1] := 'J';
  WriteLn(s, ' / ', t);
  u := UpperCase(s) + ' ' + LowerCase(s);
  WriteLn(u);
  Delete(u, 1, 7);
  WriteLn(u);
  Insert('<<', u, 3);
  WriteLn(u);
  WriteLn('[', Trim('  a b  '), '] [', TrimLeft('  a '), '] [', TrimRight(' a  '), ']');
  WriteLn(StringOfChar('*', 5), ' ', IntToStr(-42), ' ', StrToInt('123') + 1, ' ', StrToIntDef('x', 7));
  WriteLn(IntToHex(255, 4), ' ', QuotedStr('it''s'), ' ', CompareText('abc', 'ABC'), ' ', SameText('a', 'A'));
  s := '';
  for i := 1 to 10 do
    s := s + Chr(Ord('a') + i - 1);
  WriteLn(s, ' ', Length(s));
  n := 0;
  for i := 1 to Length(s) do
    if s[i] in ['a', 'e', 'i'] then
      Inc(n);
  WriteLn('vowels ', n);
  c := s[3];
  s := c + s + c;
  WriteLn(s);
  SetLength(s, 4);
  WriteLn(s, ' ', Length(s));
  WriteLn('abc' = 'abc', ' ', 'abc' <> 'abd', ' ', 'b' > 'abc', ' ', '' < 'a');
  WriteLn(Format('%d|%5d|%-5d|%s|%8.3f|%x|%.2f|%s', [42, 7, 7, 'str', 3.14159, 255, 2.5, 'z']));
  WriteLn(Format('%g %e', [0.5, 12345.678]));
  WriteLn(FloatToStr(3.25), ' ', FloatToStr(100), ' ', StrToFloat('2.5') * 2:0:1);
  s := 'a,b,,c';
  while Pos(',', s) > 0 do
  begin
    WriteLn('[', Copy(s, 1, Pos(',', s) - 1), ']');
    Delete(s, 1, Pos(',', s));
  end;
  WriteLn('[', s, ']');
end.
