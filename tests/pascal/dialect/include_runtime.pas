program IncludeRuntime;
{ A run-time error in included code names that file and its line. }
var
  z: Integer;
{$I inc/divide.inc}
begin
  z := 0;
  WriteLn(Divide(1, z));
end.
