program MissingSemicolon;
{ The missing ";" is reported at the end of the line it belongs to. }
var
  i: Integer;
begin
  i := 1;
  if i > 0 then
    WriteLn('positive')
  else
    WriteLn('not positive')
  WriteLn('done');
end.
