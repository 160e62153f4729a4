program Params;
{ The console routines of velmaris-cli: arguments and reading lines. }
var
  i, n: Integer;
  s: string;
  r: Double;
begin
  WriteLn(ParamCount);
  for i := 1 to ParamCount do
    WriteLn(i, '=', ParamStr(i));
  ReadLn(s);
  ReadLn(n);
  ReadLn(r);
  WriteLn(s, '|', n * 2, '|', r:0:2);
  ReadLn(s);
  WriteLn('[', s, ']');
end.
