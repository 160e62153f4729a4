program StrBuild;
var
  i: Integer;
  s: string;
begin
  s := '';
  for i := 1 to 100000 do
    s := s + Chr(65 + i mod 26);
  WriteLn(Length(s), ' ', Copy(s, 1, 5));
end.
