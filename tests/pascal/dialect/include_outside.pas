program IncludeOutside;
{ Relative includes stay inside the program's folder. }
begin
  {$I ../programs/basics.pas}
end.
