program Params;
var i: Integer;
begin
  WriteLn(ParamCount);
  for i := 1 to ParamCount do
    WriteLn(i, '=', ParamStr(i));
end.
