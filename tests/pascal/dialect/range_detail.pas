program RangeDetail;
{ An index out of bounds names the index and the bounds the array was declared with. }
var
  scores: array[1..3] of Integer;
  i: Integer;
begin
  for i := 1 to 4 do
  begin
    scores[i] := i * 10;
    WriteLn(scores[i]);
  end;
end.
