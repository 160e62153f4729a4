program InsertBuild;
{ A text grown at its end with Insert, then one character at a time with SetLength. }
uses SysUtils;
var
  i: Integer;
  s: string;
begin
  s := '';
  for i := 1 to 100000 do
    Insert('<td>' + IntToStr(i) + '</td>', s, Length(s) + 1);
  WriteLn(Length(s), ' ', Copy(s, Length(s) - 19, 20));
  s := '';
  for i := 1 to 100000 do
  begin
    SetLength(s, Length(s) + 1);
    s[Length(s)] := Chr(65 + i mod 26);
  end;
  WriteLn(Length(s), ' ', Copy(s, 1, 5));
end.
